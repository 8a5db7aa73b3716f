#pragma once
// The progress of a download request or a batch of them. The values are flags so scripts can
// test several at once; `Done` is used by batches only, `Success` and `Error` by requests only.
#include <cstdint>

namespace Corvane::Service::Download {

enum class State : std::int32_t {
    Wait = 0,
    Downloading = 1,
    Done = 2,
    Success = 4,
    Error = 8,
};

} // namespace Corvane::Service::Download
