#include "engine/net/Reachability.h"

#include <atomic>

namespace Engine {

namespace {
// Read from any thread (the framework's workers may ask).
std::atomic<NetworkReachability> g_reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
} // namespace

NetworkReachability Reachability::internetReachability() { return g_reachability.load(std::memory_order_relaxed); }

void Reachability::set_internetReachability(NetworkReachability value) {
    g_reachability.store(value, std::memory_order_relaxed);
}

} // namespace Engine
