#pragma once
// A wait on a bundle, an asset or a scene. Routines yield it until IsDone(); the bundle
// manager calls Update() every frame while it stays in the in-progress list.
#include <string>

#include "engine/base/Variant.h"
#include "engine/log/Debug.h"

namespace AssetBundles {

class AssetBundleLoadOperation {
public:
    virtual ~AssetBundleLoadOperation() = default;

    // One step of the wait: true while the waiting routine has to go on waiting.
    virtual bool MoveNext() { return !IsDone(); }
    // The wait hands nothing to the routine.
    virtual Engine::Variant Current() const { return {}; }
    virtual void Reset() {}
    // False once the operation needs no more per-frame updates.
    virtual bool Update() = 0;
    virtual bool IsDone() = 0;

    virtual std::string ToString() const { return "AssetBundles.AssetBundleLoadOperation"; }

protected:
    // True when the operation failed; the error is logged the first time this is asked.
    static bool FailedLoggingOnce(const std::string& error, bool& logged) {
        if (error.empty()) return false;
        if (!logged) {
            logged = true;
            Engine::Debug::LogError(error);
        }
        return true;
    }
};

} // namespace AssetBundles
