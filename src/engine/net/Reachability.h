#pragma once
// How the device reaches the internet, as the platform reports it. Desktop players report a
// local area network; tests switch it to exercise the framework's offline paths.
namespace Engine {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

class Reachability {
public:
    static NetworkReachability internetReachability();
    static void set_internetReachability(NetworkReachability value);
};

} // namespace Engine
