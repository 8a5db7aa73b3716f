#pragma once
// The host's crash reporting: once its handler is on, a fatal signal (SIGSEGV, SIGABRT,
// SIGBUS, SIGFPE, SIGILL) or an uncaught C++ exception writes a report - the cause, a
// backtrace, the application identifier and the last log lines - to "crash-<UTC time>-<pid>.txt"
// in the persistent-data directory, and the process then dies as it would have without it.
#include <string>

namespace Engine {

class CrashReporter {
public:
    CrashReporter() = delete;

    // In debug mode Init logs where reports go and every report is written to stderr as well.
    static bool debugMode();
    static void SetDebugMode(bool on);

    // Records the identifier and the report directory (the current runtime's persistent-data
    // directory, or the working directory without a runtime) and starts keeping the last log
    // lines. May be called again: the newer identifier and directory win.
    static void Init(const std::string& appId);
    static std::string appId();
    static std::string reportDirectory();

    // Installs the handlers (once; later calls do nothing): std::set_terminate and the fatal
    // signals, which run on an alternate stack of the calling thread. After a report a signal
    // goes on to the handler that was there before (a sanitizer's), or to the default action.
    static void EnableUncaughtErrorHandler();
    static bool handlerEnabled();
};

} // namespace Engine
