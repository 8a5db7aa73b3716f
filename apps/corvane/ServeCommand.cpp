/*
 * Adds the serve subcommand, which runs the development content server until it is stopped.
 * Parsing fills a ServeArgs, and Serve turns it into ServeOptions, creates the server, logs its
 * address and enters Run. SIGINT and SIGTERM reach the server through a file-level pointer and ask
 * it to stop. The exit code is 0 when Run returns and 2 when an exception ends the command.
 */
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "content/DevContentServer.h"
#include "engine/log/Debug.h"

namespace CorvaneCli {

namespace {

// A signal handler receives only the signal number, so the server it should stop has to be
// reachable from here.
Corvane::Content::DevContentServer* g_serving = nullptr;

void StopOnSignal(int) {
    if (g_serving) g_serving->Stop();
}

struct ServeArgs {
    std::string root;
    std::string host = "127.0.0.1";
    int port = 8080;
    int delayMs = 0;
    long long cutAfter = -1;
    bool ignoreRanges = false;
    std::vector<std::string> statusRules;
    double faultRate = 0;
    std::uint64_t seed = 0;
    int faultDelayMs = 2000;
};

int Serve(const ServeArgs& a) {
    try {
        Corvane::Content::ServeOptions o;
        o.root = a.root;
        o.host = a.host;
        o.port = a.port;
        o.faults.delayMs = a.delayMs;
        o.faults.cutAfterBytes = a.cutAfter;
        o.faults.ignoreRanges = a.ignoreRanges;
        o.faults.faultRate = a.faultRate;
        o.faults.faultSeed = a.seed;
        o.faults.faultDelayMs = a.faultDelayMs;
        // The rules are turned into their parsed form before the server is created, since it gets
        // its options at construction.
        for (const auto& rule : a.statusRules)
            o.faults.statusRules.push_back(Corvane::Content::DevContentServer::ParseStatusRule(rule));
        Corvane::Content::DevContentServer server(o);
        // With --port 0 the port is not known from the arguments, so the address is asked of the
        // server.
        Engine::Debug::Log("serving " + a.root + " at " + server.baseUrl());
        // The seed is logged so that a run with faults can be repeated with --seed. The rate is
        // printed with six decimals: 0.25 shows as 0.250000.
        if (a.faultRate > 0)
            Engine::Debug::Log("faults: " + std::to_string(a.faultRate) + " of the file answers go wrong (seed " +
                               std::to_string(a.seed) + ")");
        // Set before the handlers are installed, so a signal that arrives right after finds the
        // server; cleared once Run has returned, while the server still exists.
        g_serving = &server;
        std::signal(SIGINT, StopOnSignal);
        std::signal(SIGTERM, StopOnSignal);
        server.Run();
        g_serving = nullptr;
        return 0;
    } catch (const std::exception& e) {
        Engine::Debug::LogError(e.what());
        return 2;
    }
}

} // namespace

void AddServeCommand(CLI::App& app, int& exitCode) {
    // Its defaults stand for every option left out, and the callback's copy of the pointer keeps
    // it alive until Serve has run.
    auto args = std::make_shared<ServeArgs>();
    CLI::App* serve = app.add_subcommand("serve", "Serve a content folder on loopback for development");
    serve->add_option("dir", args->root, "The folder to serve")->required()->check(CLI::ExistingDirectory);
    serve->add_option("--host", args->host, "Loopback address to listen on (127.0.0.1, ::1)");
    serve->add_option("--port", args->port, "Port (0: any free port)");
    serve->add_option("--delay-ms", args->delayMs, "Wait this long before every answer");
    serve->add_option("--cut-after", args->cutAfter, "Close every transfer after this many body bytes");
    serve->add_flag("--ignore-ranges", args->ignoreRanges, "Answer 200 with the whole file even for a range");
    serve->add_option("--status", args->statusRules, "PATTERN=STATUS: answer STATUS for matching paths ('*', '?')");
    // A rate outside the range, such as 1.5, is refused while parsing, so Serve does not check it
    // again.
    serve->add_option("--faults", args->faultRate,
                      "Fraction (0..1) of file answers that go wrong: status 500 or 503, a cut, flipped bytes, a delay")
        ->check(CLI::Range(0.0, 1.0));
    serve->add_option("--seed", args->seed, "Seed of the choice of --faults (the same seed, the same faults)");
    serve->add_option("--fault-delay-ms", args->faultDelayMs, "How late a delayed answer of --faults comes (2000)")
        ->check(CLI::NonNegativeNumber);
    serve->callback([args, &exitCode] { exitCode = Serve(*args); });
}

} // namespace CorvaneCli
