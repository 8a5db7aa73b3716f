#pragma once
// The log as seen from the main thread: subscribers here are only ever called there, so they
// may touch host objects (an in-game console). Entries written on the main thread arrive at
// once; entries of other threads wait for the completion point of the next frame, where the
// runtime delivers them in the order they were written.
#include <cstdint>

#include "engine/log/Debug.h"

namespace Engine {

class MainThreadLog {
public:
    // Call on the main thread; the thread that subscribes first is taken as the main thread.
    static std::uint64_t Subscribe(Debug::Subscriber subscriber);
    static void Unsubscribe(std::uint64_t handle);
    // Hands the entries other threads wrote to the subscribers. Main thread only.
    static void Deliver();
};

}  // namespace Engine
