#pragma once
// Extracts zip archives off the main thread and reports each extraction's progress to the
// caller once per frame, on the main thread.
#include <cstdint>
#include <string>

#include "core/IService.h"
#include "engine/base/Delegate.h"
#include "engine/object/Behaviour.h"

namespace Corvane::Service {

class ZipService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(ZipService, Engine::Behaviour)
public:
    // (current, total): entries processed so far and the archive's entry count.
    using ProgressCallBack = Engine::Delegate<void(std::int32_t, std::int32_t)>;

    // The current value that marks a failed extraction (see StartUnZip).
    static constexpr std::int32_t kFailed = -1;

    std::string servicename() const override { return "ZipService"; }

    // Creates the persistent object "ZipService" and makes its component the instance.
    static void Init();
    // The instance; null before Init (and once its object is gone).
    static ZipService* Instance();

    // Opens the archive and counts its entries here, then extracts it (see ZipUtility::UnZip:
    // several threads write the files) from a work item of the thread pool and returns; the
    // archive is read only once. callBack gets (current, total) now and once per frame after,
    // current rising by one per entry done, and ends with exactly one of: (n, n) when every
    // entry is done, or (kFailed, total) when the extraction failed (logged; the files written
    // so far stay). An archive that cannot be opened or counted is logged and calls back once,
    // at once, with (kFailed, 0).
    void StartUnZip(const std::string& zipFile, const std::string& targetDir, ProgressCallBack callBack);

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane::Service
