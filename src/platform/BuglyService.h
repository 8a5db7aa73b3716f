#pragma once
// Switches crash reporting on at start-up (the first service the host creates), so that
// crashes and uncaught errors are reported under the application's identifier.
#include <string>

#include "core/IService.h"
#include "engine/object/Behaviour.h"

namespace Corvane::Service {

class BuglyService : public Engine::Behaviour, public IService {
    CORVANE_OBJECT(BuglyService, Engine::Behaviour)
public:
    BuglyService();

    std::string servicename() const override { return "BuglyService"; }

    // Creates the persistent object "BuglyService" with the component, then turns the crash
    // reporter's debug mode on, initialises it with the component's _AppID and enables its
    // handler for uncaught errors.
    static void Init();
    // The component; null before Init (and once its object is gone).
    static BuglyService* Instance();

    // The identifier new components start with: "4c0e27b95a", unless the environment
    // variable CORVANE_CRASH_APP_ID is set (non-empty) when it is first needed, or the program
    // sets another.
    static std::string DefaultAppID();
    static void set_DefaultAppID(std::string appId);

    const std::string& AppID() const { return _AppID; }

    template <class R>
    static void Describe(R& r) {
        r.field("_AppID", &BuglyService::_AppID);
        r.method("Init", &BuglyService::Init);
        r.property("Instance", &BuglyService::Instance);
        r.property("servicename", &BuglyService::servicename);
    }

private:
    std::string _AppID;
};

} // namespace Corvane::Service
