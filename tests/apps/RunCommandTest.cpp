// `corvane run`: the options, how a run ends, the exit code the scripts choose, and that stepped
// runs log the same thing every time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/object/Behaviour.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Application.h"
#include "lua/bind/LuaEnv.h"
#include "support/ScriptFixture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

// POSIX leaves this declaration to the program. RunCli passes it on, so the child sees the same
// environment as the test.
extern char** environ;

using CorvaneTest::ScriptFixture;
using CorvaneTest::SteppedPlayer;
using CorvaneTest::TempDir;
namespace fs = std::filesystem;

namespace {

// The outcome of one child process. The code stays -1 and both texts stay empty when the process
// could not be started or did not exit normally, so a crash cannot pass for an exit code, which is
// 0 to 255.
struct CliResult {
    int code = -1;
    std::string out, err;

    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(out);
        // The newline that ends the output does not produce an extra empty line, so LastLine gives
        // the last text written.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string LastLine() const {
        auto lines = Lines();
        return lines.empty() ? std::string() : lines.back();
    }
};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::move(ss).str();
}

// Runs `corvane ARGS...`, stdout and stderr kept apart.
CliResult RunCli(const std::vector<std::string>& args) {
    TempDir scratch;
    // The first argument is the program's own path, by convention.
    std::vector<std::string> all{CORVANE_CLI_PATH};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must not change or go away
    // before the spawn. posix_spawn wants a null pointer at the end.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path outFile = scratch / "stdout.txt", errFile = scratch / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Files instead of pipes: the parent reads nothing until the child has ended, and a child with
    // much output would block on a full pipe while the parent waits for it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, CORVANE_CLI_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    CliResult r;
    // posix_spawn returns its error as a number, not through errno; there is no child to wait for
    // then.
    if (rc != 0) return r;
    int status = 0;
    // WEXITSTATUS means something only after a normal exit, so a child ended by a signal leaves
    // through here with code -1. Waiting first also makes sure the files are complete when they
    // are read.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return r;
    r.code = WEXITSTATUS(status);
    r.out = ReadAll(outFile);
    r.err = ReadAll(errFile);
    return r;
}

// A package of one scene with one plain object: nothing in it ends the run.
void WritePlainPackage(const TempDir& dir) {
    dir.Write("package.json", R"({"name": "plain", "scenes": ["Boot"]})");
    dir.Write("Scenes/Boot.scene", R"({"objects": [{"name": "Boot", "components": [{"type": "DontDestroyOnLoad"}]}]})");
    // The setting `channel` exists with the value "dev", so `--set channel=ci` is an override,
    // while a key not listed here is an addition.
    dir.Write("Resources/Settings.asset",
              R"({"type": "Settings", "fields": {"m_list": [{"key": "channel", "value": "dev"}]}})");
}

// A package booted by the launcher, whose update-flow script is `updateFlow`.
void WriteBootedPackage(const TempDir& dir, const std::string& updateFlow) {
    // The script takes its place in the package as Basic/UpdateFlow.lua. As in the plain package
    // `channel` is "dev", so a script that reads "ci" got it from the command line.
    ScriptFixture::PackPackage(dir.path(), {{"Basic/UpdateFlow.lua", updateFlow}}, {{"UI/Main/title.txt", "Title"}});
    dir.Write("package.json", R"({"name": "booted", "scenes": ["Boot"]})");
    dir.Write("Scenes/Boot.scene",
              R"({"objects": [{"name": "Launcher", "components": [{"type": "Launcher", "fields": {"splashTime": 0.5}}]}]})");
    dir.Write("Resources/Settings.asset",
              R"({"type": "Settings", "fields": {"m_list": [{"key": "channel", "value": "dev"}]}})");
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains `from` is not
    // replaced again. `from` must not be empty: it would match at every position and the loop
    // would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Runs each command line of the table in a process of its own. Good lines must give the exact
// summary and a silent stderr; bad ones must fail and say why on stderr.
TEST(RunCommand, CommandLines) {
    TempDir package, data;
    WritePlainPackage(package);
    const std::string p = package.path().string(), d = data.path().string();
    struct Case {
        std::vector<std::string> args;
        int code;              // -1: any failure of the command line
        std::string expected;  // the summary line (good lines) or a text of stderr (bad lines)
    };
    // The summaries follow from the step: three frames of 0.5 s make 1.50 s, and a limit of 1
    // second is reached after two. The "excludes" cases pair two limits, or a deprecated name with
    // its replacement.
    const std::vector<Case> cases{
        {{p, "--fixed-dt", "0.5", "--max-frames", "3", "--data", d}, 0,
         "corvane: stopped at the frame limit after 3 frames (1.50 s game time)"},
        {{"--headless", "--platform", "android", "--set", "channel=ci", p, "--fixed-dt", "0.5", "--max-seconds", "1"},
         0, "corvane: stopped at the time limit after 2 frames (1.00 s game time)"},
        {{p, "--step", "0.5", "--frames", "2", "--persistent", d}, 0,
         "corvane: stopped at the frame limit after 2 frames (1.00 s game time)"},
        {{p, "--platform", "mars"}, -1, "--platform: unknown platform 'mars'"},
        {{p, "--set", "channel"}, -1, "--set: expected KEY=VALUE, got 'channel'"},
        {{p, "--set", "=ci"}, -1, "--set: expected KEY=VALUE, got '=ci'"},
        {{p, "--fixed-dt", "0"}, -1, "--fixed-dt: expected a positive number, got '0'"},
        {{p, "--max-seconds", "-2"}, -1, "--max-seconds: expected a positive number, got '-2'"},
        {{p, "--max-frames", "many"}, -1, "--max-frames: expected a positive number, got 'many'"},
        {{p, "--max-frames", "2", "--max-seconds", "1"}, -1, "--max-frames excludes --max-seconds"},
        {{p, "--frames", "2", "--max-frames", "2"}, -1, "--max-frames excludes --frames"},
        {{p, "--data", d, "--persistent", d}, -1, "--data excludes --persistent"},
        {{(package / "missing").string()}, -1, "Directory does not exist"},
        {{}, -1, "package is required"},
    };
    for (const auto& c : cases) {
        // Each case lists what follows `run`, so the empty one is a call without a package.
        std::vector<std::string> args{"run"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = RunCli(args);
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // Names the command line in each failure message, as the checks below are shared by all
        // cases.
        SCOPED_TRACE(line);
        if (c.code >= 0) {
            EXPECT_EQ(r.code, c.code) << r.out << r.err;
            EXPECT_EQ(r.LastLine(), c.expected);
            EXPECT_EQ(r.err, "");  // the log goes to stdout only
        } else {
            // Which non-zero code a bad line gives is left open; the message is what counts.
            EXPECT_NE(r.code, 0);
            EXPECT_NE(r.err.find(c.expected), std::string::npos) << r.err;
        }
    }
}

// Compares the complete stdout, so an added, missing or reordered log line fails here.
TEST(RunCommand, DeprecatedNamesAndSettingsAreLogged) {
    TempDir package, data;
    WritePlainPackage(package);
    auto r = RunCli({"run", package.path().string(), "--step", "0.25", "--frames", "1", "--persistent",
                     data.path().string(), "--set", "channel=ci", "--set", "extra=a=b"});
    EXPECT_EQ(r.code, 0);
    // The warnings have an order of their own: the command line gives --step first, yet its
    // warning comes last. "extra=a=b" is split at the first equals sign, leaving "a=b" as the
    // value.
    const std::vector<std::string> expected{
        "[warning] --persistent is deprecated; use --data",
        "[warning] --frames is deprecated; use --max-frames",
        "[warning] --step is deprecated; use --fixed-dt",
        "[info] package plain (" + package.path().string() + "), platform LinuxPlayer (Linux)",
        "[info] persistent data " + data.path().string(),
        "[info] clock: stepped, 0.25 s a frame",
        "[info] display: 1280x720, headless",
        "[info] settings: channel = ci (overridden by --set)",
        "[info] settings: extra = a=b (added by --set)",
        "corvane: stopped at the frame limit after 1 frames (0.25 s game time)",
    };
    EXPECT_EQ(r.Lines(), expected);
}

// Without --fixed-dt the clock is real time, so game times and frame counts vary and the checks
// look at fixed parts of the text.
TEST(RunCommand, RealTimeRunsStopAtTheirLimits) {
    TempDir package, data;
    WritePlainPackage(package);
    const std::string p = package.path().string(), d = data.path().string();
    // How many frames fit into real seconds is the machine's business; only the form is fixed.
    auto frames = RunCli({"run", p, "--data", d, "--max-frames", "3"});
    EXPECT_EQ(frames.code, 0);
    // rfind with position 0 can match only at the start, which makes this a test for the prefix.
    EXPECT_EQ(frames.LastLine().rfind("corvane: stopped at the frame limit after 3 frames (", 0), 0u)
        << frames.LastLine();
    EXPECT_NE(frames.out.find("[info] clock: real time\n"), std::string::npos);
    auto seconds = RunCli({"run", p, "--data", d, "--max-seconds", "0.05"});
    EXPECT_EQ(seconds.code, 0);
    EXPECT_EQ(seconds.LastLine().rfind("corvane: stopped at the time limit after ", 0), 0u) << seconds.LastLine();
    EXPECT_NE(seconds.LastLine().find(" s real time)"), std::string::npos);
}

// Follows a value from --set into the scripts, and a code from Application.Quit out to the exit
// code of the process.
TEST(RunCommand, ScriptsEndTheRunWithTheirExitCode) {
    TempDir package, data;
    WriteBootedPackage(package, R"(
        Settings.Init()
        Debug.Log("channel " .. Settings.GetString("channel", "?"))
        Application.Quit(3)
    )");
    // The limit of 30 seconds is a backstop. If the script did not run, the run would end there,
    // and the exit code and the summary would both differ from what is expected.
    auto r = RunCli({"run", package.path().string(), "--data", data.path().string(), "--fixed-dt", "0.1",
                     "--max-seconds", "30", "--set", "channel=ci"});
    EXPECT_EQ(r.code, 3) << r.out;
    // The package says "dev", so "ci" shows that the override is in place by the time the script
    // calls Settings.Init.
    EXPECT_NE(r.out.find("[info] channel ci\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.LastLine().rfind("corvane: quit by the scripts with code 3 after ", 0), 0u) << r.LastLine();
}

TEST(RunCommand, SteppedRunsLogTheSameEveryTime) {
    TempDir package;
    // The boot chain loads bundles on workers: where their completions land must not vary.
    WriteBootedPackage(package, "Debug.Log('update flow at frame ' .. Time.frameCount)\n");
    std::vector<std::string> logs;
    for (int run = 0; run < 2; ++run) {
        TempDir data;  // a fresh device each time; its path is the one thing allowed to differ
        auto r = RunCli({"run", package.path().string(), "--data", data.path().string(), "--fixed-dt", "0.05",
                         "--max-seconds", "2", "--set", "channel=ci"});
        EXPECT_EQ(r.code, 0) << r.out;
        // The data path appears in the log and differs from run to run; with a fixed word in its
        // place the logs can be compared whole.
        logs.push_back(ReplaceAll(r.out, data.path().string(), "DATA"));
    }
    EXPECT_EQ(logs[0], logs[1]);
    // Equal logs are not enough, as two boots that fail alike would match too. These lines show
    // that the update flow ran and that 2 s at 0.05 s a frame made 40 frames.
    EXPECT_NE(logs[0].find("[info] update flow at frame "), std::string::npos) << logs[0];
    EXPECT_NE(logs[0].find("corvane: stopped at the time limit after 40 frames (2.00 s game time)"), std::string::npos)
        << logs[0];
}

// ---- Application.Quit(exitCode) in the host's frame loop ------------------------------------

namespace {

// Runs a chunk of the test's VM in every Update.
class ChunkEveryFrame : public Engine::Behaviour {
    CORVANE_OBJECT(ChunkEveryFrame, Engine::Behaviour)
public:
    // Not owned. It must be set before the first Update, which uses it unchecked, and the
    // environment must stay alive as long as frames run.
    Engine::Lua::LuaEnv* env = nullptr;
    std::string chunk;
    template <class R>
    static void Describe(R&) {}

protected:
    void Update() override { env->DoString(chunk, "frame"); }
};

} // namespace

CORVANE_DEFINE_TYPE(ChunkEveryFrame, "TestChunkEveryFrame")

TEST(ScriptQuit, ApplicationQuitWithACodeEndsTheRunAfterThatFrame) {
    // The chunk counts its own calls and quits in the fourth. A frameCount of 4 after Run shows
    // that the frame that asked was the last one.
    SteppedPlayer player;
    Engine::Lua::LuaEnv env;
    env.DoString("frames = 0");
    auto runner = Engine::GameObject::Create("runner")->AddComponent<ChunkEveryFrame>();
    runner->env = &env;
    runner->chunk = "frames = frames + 1; if frames == 4 then Application.Quit(7) end";
    player->Run();  // on the stepped clock: as fast as it goes, until the scripts quit
    EXPECT_EQ(player->time().frameCount, 4);
    EXPECT_EQ(player->application().exitCode, 7);

    // The plain form means success.
    SteppedPlayer again;
    Engine::Lua::LuaEnv env2;
    // The second call replaces the code of the first: 5 becomes 0, and the request to quit stands.
    env2.DoString("Application.Quit(5); Application.Quit()");
    EXPECT_TRUE(again->application().quitRequested);
    EXPECT_EQ(again->application().exitCode, 0);
}

// The first two runs read the same event file, and the second also records; the third replays that
// recording. Equal logs show that replay is repeatable, that recording does not disturb the log
// and that the recording holds the same input.
TEST(RunCommand, ReplayedInputGivesTheSameLogEveryTimeAndRecordsReplay) {
    TempDir package, files;
    WriteBootedPackage(package, R"(
        CoroutineService.Execute(function()
            while true do
                for i = 0, Input.touchCount - 1 do
                    local t = Input.GetTouch(i)
                    Debug.Log(string.format('frame %d finger %d phase %d at %.0f,%.0f moved %.0f,%.0f', Time.frameCount,
                        t.fingerId, t.phase, t.position.x, t.position.y, t.deltaPosition.x, t.deltaPosition.y))
                end
                if Input.GetKeyDown(KeyCode.Space) then Debug.Log('space at frame ' .. Time.frameCount) end
                coroutine.yield()
            end
        end)
    )");
    // Frame 22 has no event on purpose: the finger is still down and has to be reported as
    // resting. The key comes after the finger is up, and all events lie within the 30 frames of
    // the run.
    const fs::path input = files.Write("taps.jsonl",
        "{\"frame\": 20, \"type\": \"touch-down\", \"id\": 3, \"x\": 100, \"y\": 200}\n"
        "{\"frame\": 21, \"type\": \"touch-move\", \"id\": 3, \"x\": 130, \"y\": 190}\n"
        "{\"frame\": 23, \"type\": \"touch-up\", \"id\": 3, \"x\": 130, \"y\": 190}\n"
        "{\"frame\": 25, \"type\": \"key-down\", \"key\": \"space\"}\n");
    std::vector<std::string> logs;
    for (int run = 0; run < 3; ++run) {
        TempDir data;
        // The third run replays what the second recorded.
        const fs::path source = run < 2 ? input : files / "recorded.jsonl";
        std::vector<std::string> args{"run", package.path().string(), "--data", data.path().string(), "--fixed-dt",
                                      "0.05", "--max-frames", "30", "--input", source.string()};
        // Only the second run records, and it must have ended before the third opens the file.
        if (run == 1) args.insert(args.end(), {"--record-input", (files / "recorded.jsonl").string()});
        auto r = RunCli(args);
        EXPECT_EQ(r.code, 0) << r.out;
        std::string log = ReplaceAll(r.out, data.path().string(), "DATA");
        // The third run reads a file with another path, so the path is masked like the data
        // directory.
        log = ReplaceAll(log, source.string(), "INPUT");
        logs.push_back(log);
    }
    // The phases follow the events: 0 for down, 1 for the move, 2 for the frame without an event,
    // 3 for up. The movement is the difference from the frame before: 130 - 100 = 30 and 190 - 200
    // = -10.
    EXPECT_NE(logs[0].find("[info] frame 20 finger 3 phase 0 at 100,200 moved 0,0\n"
                           "[info] frame 21 finger 3 phase 1 at 130,190 moved 30,-10\n"
                           "[info] frame 22 finger 3 phase 2 at 130,190 moved 0,0\n"
                           "[info] frame 23 finger 3 phase 3 at 130,190 moved 0,0\n"),
              std::string::npos)
        << logs[0];
    EXPECT_NE(logs[0].find("[info] space at frame 25\n"), std::string::npos) << logs[0];
    EXPECT_EQ(logs[0], logs[1]);
    EXPECT_EQ(logs[1], logs[2]);
}
