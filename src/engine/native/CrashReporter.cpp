/*
 * Writes a text report when the process is hit by a fatal signal, then lets the process die of
 * that signal. Init fills the fixed buffers and subscribes KeepLine to the log, which keeps the
 * latest lines in a ring; EnableUncaughtErrorHandler installs the handlers. An uncaught exception
 * passes through OnTerminate, which stores its text and aborts, so it ends in OnFatalSignal like
 * the other crashes. From there the report is written with fixed buffers and direct writes,
 * without taking the locks used elsewhere.
 */
#include "engine/native/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>

#include "engine/log/Debug.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

namespace {

// Everything the handlers read is kept in fixed buffers filled before a crash: a handler may
// run with the heap or a lock in a broken state, so it only reads these and makes syscalls.
constexpr std::size_t kPathSize = 4096;
constexpr std::size_t kIdSize = 128;
constexpr std::size_t kLines = 32;
constexpr std::size_t kLineSize = 256;
constexpr std::size_t kCauseSize = 1024;
constexpr int kFrames = 64;

char g_directory[kPathSize];
char g_appId[kIdSize];
char g_cause[kCauseSize];  // an uncaught exception's text, set just before abort
std::atomic<bool> g_debug{false};
std::atomic<bool> g_enabled{false};
// Set by the first crash and never cleared, so a process writes at most one report file.
std::atomic<bool> g_crashing{false};
std::mutex g_configMutex;  // Init and the readers outside a crash

// count is the total of lines ever kept, not the number held; line i lives in slot i % kLines.
struct LogRing {
    std::mutex mutex;
    char lines[kLines][kLineSize];
    std::atomic<std::uint64_t> count{0};
};
LogRing g_ring;
std::atomic<bool> g_subscribed{false};

constexpr int kSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
// Indexed by signal number: the actions found at installation, which OnFatalSignal chains to.
struct sigaction g_previous[NSIG];
alignas(16) char g_altStack[1 << 16];

// size must be at least 1, since size - 1 would wrap at 0. Longer text is cut to leave room for
// the terminator.
void CopyTruncated(char* out, std::size_t size, std::string_view text) {
    std::size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void KeepLine(LogType type, std::string_view message) {
    std::lock_guard lock(g_ring.mutex);
    std::uint64_t n = g_ring.count.load(std::memory_order_relaxed);
    // The 33rd line has n = 32 and lands in slot 0, over the oldest.
    char* slot = g_ring.lines[n % kLines];
    std::string line = std::string("[") + LogTypeName(type) + "] ";
    line.append(message.substr(0, kLineSize));
    // A message with line breaks would otherwise spread over several lines of the report.
    for (char& c : line)
        if (c == '\n') c = ' ';
    CopyTruncated(slot, kLineSize, line);
    // Published after the copy; the release pairs with the acquire load in WriteReport, so a line
    // is counted only once its text is in place.
    g_ring.count.store(n + 1, std::memory_order_release);
}

// ---- async-signal-safe writing ----------------------------------------------------------

void Put(int fd, const char* text, std::size_t n) {
    while (n > 0) {
        // write may accept only part of the text, so the loop goes on from where it stopped. An
        // interrupted call is repeated; any other error drops the rest.
        ssize_t w = write(fd, text, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += w;
        n -= static_cast<std::size_t>(w);
    }
}
void Put(int fd, const char* text) { Put(fd, text, std::strlen(text)); }

// Decimal digits of v, zero-padded to width, into out (at least 21 bytes).
const char* Digits(char* out, std::uint64_t v, int width = 1) {
    char tmp[24];
    int n = 0;
    // Digits come out lowest first and are reversed below. The loop runs at least once so that 0
    // prints as "0"; 7 with width 2 is padded to "07".
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width) tmp[n++] = '0';
    for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
    out[n] = '\0';
    return out;
}
void PutNumber(int fd, std::uint64_t v, int width = 1) {
    char buf[24];
    Put(fd, Digits(buf, v, width));
}
void PutHex(int fd, std::uintptr_t v) {
    // Room for "0x", two digits per byte and the terminator.
    char buf[2 + 2 * sizeof(v) + 1];
    static const char* digits = "0123456789abcdef";
    int n = 0;
    buf[n++] = '0';
    buf[n++] = 'x';
    bool started = false;
    for (int shift = static_cast<int>(sizeof(v) * 8) - 4; shift >= 0; shift -= 4) {
        unsigned d = static_cast<unsigned>((v >> shift) & 0xF);
        // Leading zeros are skipped, but the last digit is always written, so 0 gives "0x0".
        if (d || started || shift == 0) {
            buf[n++] = digits[d];
            started = true;
        }
    }
    buf[n] = '\0';
    Put(fd, buf);
}

struct Civil {
    std::int64_t year;
    unsigned month, day, hour, minute, second;
};

// UTC calendar time from seconds since 1970 by arithmetic alone (gmtime is not safe here).
Civil ToCivil(std::int64_t t) {
    // Rounds down for times before 1970 too: t = -1 gives day -1 and second 86399, where plain
    // division would give day 0 and a negative second.
    std::int64_t days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    std::int64_t secs = t - days * 86400;
    // Counts days from 0000-03-01 instead, which puts the leap day at the end of a year. The
    // calendar then repeats in eras of 400 years, or 146097 days.
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    auto doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, so 10 is January. For t = 0, era is 4, doe 135080, yoe 369, doy 306
    // and mp 10, which gives 1970-01-01.
    unsigned mp = (5 * doy + 2) / 153;
    Civil c{};
    c.day = doy - (153 * mp + 2) / 5 + 1;
    c.month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, hence the added 1.
    c.year = static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2 ? 1 : 0);
    c.hour = static_cast<unsigned>(secs / 3600);
    c.minute = static_cast<unsigned>(secs % 3600 / 60);
    c.second = static_cast<unsigned>(secs % 60);
    return c;
}

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGABRT: return "SIGABRT";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

// "<dir>/crash-YYYYMMDD-HHMMSS-<pid>.txt" into out.
void ReportPath(char* out, std::size_t size, const Civil& c, pid_t pid) {
    char num[24];
    std::size_t n = 0;
    // Stops one byte short of size, so the terminator fits and an overlong path is cut.
    auto add = [&](const char* s) {
        while (*s && n + 1 < size) out[n++] = *s++;
    };
    add(g_directory);
    // With an empty directory, as before Init, no slash is added and the name is relative to the
    // working directory.
    if (n > 0 && out[n - 1] != '/') add("/");
    add("crash-");
    add(Digits(num, static_cast<std::uint64_t>(c.year), 4));
    add(Digits(num, c.month, 2));
    add(Digits(num, c.day, 2));
    add("-");
    add(Digits(num, c.hour, 2));
    add(Digits(num, c.minute, 2));
    add(Digits(num, c.second, 2));
    add("-");
    add(Digits(num, static_cast<std::uint64_t>(pid)));
    add(".txt");
    out[n] = '\0';
}

// Time and frames come from the caller, so a report written to both the file and stderr shows the
// same values.
void WriteReport(int fd, int sig, const siginfo_t* info, const Civil& c, void* const* frames, int frameCount) {
    Put(fd, "Corvane crash report\napp id: ");
    Put(fd, g_appId);
    Put(fd, "\ntime: ");
    PutNumber(fd, static_cast<std::uint64_t>(c.year), 4);
    Put(fd, "-");
    PutNumber(fd, c.month, 2);
    Put(fd, "-");
    PutNumber(fd, c.day, 2);
    Put(fd, " ");
    PutNumber(fd, c.hour, 2);
    Put(fd, ":");
    PutNumber(fd, c.minute, 2);
    Put(fd, ":");
    PutNumber(fd, c.second, 2);
    Put(fd, " UTC\npid: ");
    PutNumber(fd, static_cast<std::uint64_t>(getpid()));
    Put(fd, "\nsignal: ");
    PutNumber(fd, static_cast<std::uint64_t>(sig));
    Put(fd, " (");
    Put(fd, SignalName(sig));
    Put(fd, ")\n");
    // Empty unless OnTerminate ran before the abort.
    if (g_cause[0]) {
        Put(fd, "exception: ");
        Put(fd, g_cause);
        Put(fd, "\n");
    }
    // A positive si_code means the kernel raised the signal; for one sent by a process, si_addr
    // holds no fault address.
    if (info && (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL) && info->si_code > 0) {
        Put(fd, "address: ");
        PutHex(fd, reinterpret_cast<std::uintptr_t>(info->si_addr));
        Put(fd, "\n");
    }
    Put(fd, "backtrace:\n");
    // Writes straight to the descriptor, whereas backtrace_symbols would allocate its result.
    backtrace_symbols_fd(frames, frameCount, fd);
    Put(fd, "last log lines:\n");
    // Read without the ring's lock: a thread may have died holding it. A line being written
    // at the crash may come out torn; the others are whole.
    std::uint64_t count = g_ring.count.load(std::memory_order_acquire);
    // With 40 lines counted, 8 to 39 are written, oldest first.
    std::uint64_t first = count > kLines ? count - kLines : 0;
    for (std::uint64_t i = first; i < count; ++i) {
        const char* line = g_ring.lines[i % kLines];
        // The length is bounded because a torn line may lack its terminator.
        Put(fd, line, strnlen(line, kLineSize));
        Put(fd, "\n");
    }
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    int savedErrno = errno;
    // A second crash while reporting (or on another thread) goes straight to its end.
    if (!g_crashing.exchange(true)) {
        void* frames[kFrames];
        int frameCount = backtrace(frames, kFrames);
        Civil c = ToCivil(static_cast<std::int64_t>(time(nullptr)));
        // The extra 64 bytes hold the slash, file name and terminator after the longest directory.
        char path[kPathSize + 64];
        ReportPath(path, sizeof path, c, getpid());
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            WriteReport(fd, sig, info, c, frames, frameCount);
            close(fd);
            Put(STDERR_FILENO, "crash report written to ");
            Put(STDERR_FILENO, path);
            Put(STDERR_FILENO, "\n");
        } else {
            Put(STDERR_FILENO, "crash report could not be written to ");
            Put(STDERR_FILENO, path);
            Put(STDERR_FILENO, "\n");
        }
        // stderr gets the full report when there is no file, and in debug mode as well as the
        // file.
        if (fd < 0 || g_debug.load()) WriteReport(STDERR_FILENO, sig, info, c, frames, frameCount);
    }
    // On to what was there before: a sanitizer's handler, or the default action.
    const struct sigaction& previous = g_previous[sig];
    // SA_SIGINFO tells which of the two handler fields is in use. SIG_DFL and SIG_IGN are markers
    // and must not be called.
    bool chained = (previous.sa_flags & SA_SIGINFO) ? previous.sa_sigaction != nullptr
                                                    : (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN);
    if (chained) {
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(sig, info, context);
        else
            previous.sa_handler(sig);
    }
    // Reached if the earlier handler returns. The default action must be back before raise, or the
    // signal would enter this handler again.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    errno = savedErrno;
    // Delivered when this handler returns (the signal is blocked inside it); a fault
    // re-executes its instruction and dies the same way.
    raise(sig);
}

void OnTerminate() {
    std::string cause = "std::terminate without an active exception";
    // std::terminate can also be called with no exception in flight; the pointer is then null and
    // the first text stays.
    if (std::exception_ptr e = std::current_exception()) {
        try {
            // Rethrowing is how the exception's type is found, so that what() can be read.
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            cause = std::string("uncaught exception: ") + x.what();
        } catch (...) {
            cause = "uncaught exception of a type that is not std::exception";
        }
    }
    // Must come before abort, since the signal handler reads g_cause. Strings may be used here
    // because this is not yet a signal handler.
    CopyTruncated(g_cause, kCauseSize, cause);
    std::abort();  // the SIGABRT handler writes the report
}

} // namespace

bool CrashReporter::debugMode() { return g_debug.load(); }

// Also works after the handlers are installed, as the flag is read at crash time.
void CrashReporter::SetDebugMode(bool on) { g_debug.store(on); }

void CrashReporter::Init(const std::string& id) {
    std::string directory;
    if (Runtime::TryCurrent())
        directory = Application::persistentDataPath();
    else
        directory = std::filesystem::current_path().string();
    {
        std::lock_guard lock(g_configMutex);
        CopyTruncated(g_appId, kIdSize, id);
        CopyTruncated(g_directory, kPathSize, directory);
    }
    // A repeated Init replaces the id and directory but does not subscribe again, which would put
    // each log line in the ring twice.
    if (!g_subscribed.exchange(true))
        Debug::Subscribe([](LogType type, std::string_view message, std::string_view) { KeepLine(type, message); });
    if (debugMode()) Debug::Log("CrashReporter: reports of " + id + " go to " + directory);
}

std::string CrashReporter::appId() {
    // The returned string is built while the lock is held, so it cannot mix two Init calls.
    std::lock_guard lock(g_configMutex);
    return g_appId;
}

std::string CrashReporter::reportDirectory() {
    std::lock_guard lock(g_configMutex);
    return g_directory;
}

void CrashReporter::EnableUncaughtErrorHandler() {
    // A second installation would save OnFatalSignal as its own previous handler, and the chaining
    // would then call itself.
    if (g_enabled.exchange(true)) return;
    // backtrace loads its unwinder on first use, which allocates: do that now, not in a crash.
    void* warm[2];
    backtrace(warm, 2);

    // A stack overflow leaves no stack to report on: the handlers get their own, unless the
    // thread already has one (a sanitizer's).
    stack_t current{};
    // sigaltstack applies to the calling thread alone.
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        sigaltstack(&stack, nullptr);
    }

    std::set_terminate(&OnTerminate);
    for (int sig : kSignals) {
        struct sigaction action {};
        action.sa_sigaction = &OnFatalSignal;
        // SA_SIGINFO selects the three-argument handler; SA_ONSTACK makes it run on the alternate
        // stack.
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        // The same call installs the new action and saves the old one for chaining.
        sigaction(sig, &action, &g_previous[sig]);
    }
}

bool CrashReporter::handlerEnabled() { return g_enabled.load(); }

} // namespace Engine
