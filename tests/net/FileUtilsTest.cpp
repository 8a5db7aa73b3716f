/*
 * Exercises FileUtils on real files: encrypted records below the player's persistent data path,
 * writes that replace a file whole, and the copy, rename, delete, size and digest helpers. The
 * fixture gives each test its own directories, player and log capture, and puts back the
 * process-wide data-file key that some tests change. Failures surface in different ways, and the
 * tests pin which one applies: an exception, an empty result with a logged error, or a quiet empty
 * result. Two tests start child processes, one to compare the stored form with OpenSSL and one to
 * see the key being read in a fresh process.
 */
#include "net/FileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Application.h"
#include "net/Tools.h"
#include "support/ChildProcess.h"
#include "support/LogCapture.h"
#include "support/SteppedPlayer.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Corvane::FileUtils;
using Engine::LogType;

constexpr const char* kBuiltInKey = "q7Lm2Rv9Tz4Wk8Np3Yc6Hs1Jd5Gf0Ab";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

using CorvaneTest::ChildRun;

ChildRun Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {}) {
    return CorvaneTest::RunChild(args, extraEnv);
}

// The AES-256 key as the OpenSSL command line takes it: the key's bytes, zero-filled to 32.
std::string HexKey(const std::string& key) {
    std::string bytes = key;
    // A 31-byte key gains one zero byte here, so its hex text ends in "00". The resize would also
    // cut a key longer than 32 bytes, so this helper suits only keys that fit.
    bytes.resize(32, '\0');
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The loop variable is unsigned so that bytes from 0x80 up give an index of 8 to 15 for the
    // high digit; a signed char could shift to a negative index. For example 'A' (0x41) gives
    // "41".
    for (unsigned char c : bytes) hex += {digits[c >> 4], digits[c & 15]};
    return hex;
}

// A player whose persistent data directory is a fresh temporary directory.
class FileUtilsTest : public ::testing::Test {
protected:
    // m_home is declared before m_player, so the temporary directory already exists when its path
    // is used here. Keep that order if members are added or moved.
    FileUtilsTest() : m_player(CorvaneTest::SteppedPlayerOptions{.persistentDataPath = m_home.path() / "user"}) {
        // Some tests list this directory or put files straight into it before any record is saved,
        // and directory_iterator throws when the directory is missing.
        fs::create_directories(data());
    }
    // The key is static state shared by the whole test binary. Without this, a test that sets
    // another key would make later tests read and write with it. The destructor body runs while
    // m_savedKey is still alive.
    ~FileUtilsTest() override { FileUtils::set_PrivateKey(m_savedKey); }

    fs::path data() const { return Engine::Application::persistentDataPath(); }
    // Lists one level only, by bare name, and in no defined order, so tests expecting several
    // entries must compare them unordered. Throws if the directory does not exist.
    std::vector<std::string> Entries(const fs::path& dir) const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    CorvaneTest::TempDir m_home;
    CorvaneTest::TempDir m_tmp;
    CorvaneTest::SteppedPlayer m_player;
    CorvaneTest::LogCapture m_log;
    // Filled while the fixture is being built, before a test body can change the key.
    std::string m_savedKey = FileUtils::PrivateKey();
};

TEST_F(FileUtilsTest, RecordInASubdirectoryRoundTripsAsOneLineOfBase64) {
    FileUtils::SetData("a/b.txt", "剩余金币=120");
    ASSERT_TRUE(fs::is_regular_file(data() / "a" / "b.txt"));
    EXPECT_EQ(FileUtils::GetData("a/b.txt"), "剩余金币=120");
    std::string stored = FileUtils::UnGetData("a/b.txt");
    EXPECT_EQ(stored, ReadFile(data() / "a" / "b.txt"));
    // regex_match has to cover the whole string, so a line break inside or after the Base64 text
    // would fail here.
    EXPECT_TRUE(std::regex_match(stored, std::regex("[A-Za-z0-9+/]+={0,2}"))) << stored;
    EXPECT_THAT(Entries(data() / "a"), testing::ElementsAre("b.txt"));  // no temporary left behind
}

TEST_F(FileUtilsTest, StoredTextLengthFollowsTheCipherBlocks) {
    const struct {
        std::size_t bytes;
        std::size_t base64;
    } rows[] = {{0, 24}, {1, 24}, {15, 24}, {16, 44}, {31, 44}, {32, 64}};
    for (const auto& row : rows) {
        FileUtils::SetData("len.txt", std::string(row.bytes, 'x'));
        EXPECT_EQ(FileUtils::UnGetData("len.txt").size(), row.base64) << row.bytes << " bytes";
        EXPECT_EQ(FileUtils::GetData("len.txt"), std::string(row.bytes, 'x'));
    }
    FileUtils::SetData("utf8.txt", "数据数据数");  // 15 UTF-8 bytes
    EXPECT_EQ(FileUtils::UnGetData("utf8.txt").size(), 24u);
}

TEST_F(FileUtilsTest, MissingRecordReadsEmptyAndCreatesNothing) {
    EXPECT_EQ(FileUtils::GetData("none/x.txt"), "");
    EXPECT_EQ(FileUtils::UnGetData("none/y.txt"), "");
    // Reading must not prepare the "none" directory the way saving a record does.
    EXPECT_TRUE(Entries(data()).empty());
}

// Records written by earlier builds must keep reading: the built-in key and the format are fixed.
TEST_F(FileUtilsTest, BuiltInKeyReadsRecordsWrittenBefore) {
    // The ciphertext below belongs to this one key, so a build with a different key cannot be held
    // to it.
    if (FileUtils::PrivateKey() != kBuiltInKey) GTEST_SKIP() << "built with another data-file key";
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before GetData opens it.
    std::ofstream(data() / "old.txt") << "az4JNAc5P/Z5MKl/RN7H0Q==";
    EXPECT_EQ(FileUtils::GetData("old.txt"), "hello");
    // ECB uses no initialization vector, so the same text and key give the same ciphertext each
    // time and an exact comparison is possible.
    EXPECT_EQ(FileUtils::Encrypt("hello", kBuiltInKey), "az4JNAc5P/Z5MKl/RN7H0Q==");
}

// The stored form is standard: the OpenSSL command line reads and writes it.
TEST_F(FileUtilsTest, OpenSslCommandLineReadsAndWritesRecords) {
    const std::string text = R"({"level":12,"name":"测试"})";
    const std::string key = FileUtils::PrivateKey();
    FileUtils::SetData("save/profile.json", text);
    // -K passes the raw key, so no salt or password derivation is involved. -a with -A makes the
    // tool take Base64 on a single line, which is how records are stored.
    ChildRun decrypted = Spawn({"openssl", "enc", "-d", "-aes-256-ecb", "-K", HexKey(key), "-a", "-A", "-in",
                           (data() / "save" / "profile.json").string()});
    ASSERT_EQ(decrypted.status, 0);
    EXPECT_EQ(decrypted.out, text);

    fs::path plain = m_tmp.Write("plain.txt", text);
    ChildRun encrypted = Spawn({"openssl", "enc", "-e", "-aes-256-ecb", "-K", HexKey(key), "-a", "-A", "-in",
                           plain.string(), "-out", (data() / "from-openssl.txt").string()});
    ASSERT_EQ(encrypted.status, 0);
    EXPECT_EQ(FileUtils::GetData("from-openssl.txt"), text);
    // Both records hold the same text under the same key, so even their stored forms must match,
    // whichever side encrypted them.
    EXPECT_EQ(FileUtils::UnGetData("from-openssl.txt"), FileUtils::UnGetData("save/profile.json"));
}

TEST_F(FileUtilsTest, AnotherKeyDoesNotReadTheRecordAndTheKeyIsNeverLogged) {
    FileUtils::SetData("k.txt", "secret");
    const std::string other = "Zx8Yw7Vu6Ts5Rq4Po3Nm2Lk1Ji0Hg9Fe";
    FileUtils::set_PrivateKey(other);
    EXPECT_EQ(FileUtils::PrivateKey(), other);
    // With the wrong key the decrypted block fails the padding check. The caller sees the same
    // empty text as for a missing record; only the logged error tells the two apart.
    EXPECT_EQ(FileUtils::GetData("k.txt"), "");
    EXPECT_EQ(m_log.Count(LogType::Error), 1u);
    // Saving does not need to read the old record, so one that is unreadable under the current key
    // can still be replaced.
    FileUtils::SetData("k.txt", "again");
    EXPECT_EQ(FileUtils::GetData("k.txt"), "again");
    for (const auto& line : m_log.Messages()) {
        EXPECT_THAT(line, testing::Not(testing::HasSubstr(other)));
        EXPECT_THAT(line, testing::Not(testing::HasSubstr(m_savedKey)));
    }
}

TEST_F(FileUtilsTest, CipherFailuresLogAndGiveEmptyText) {
    const std::string key = FileUtils::PrivateKey();
    // The initializers run in order while the table is built, so every call has been made, and has
    // logged its error, before the first check. "YWJj" is valid Base64 but gives only 3 bytes,
    // which is not a multiple of the 16-byte block.
    const struct {
        const char* what;
        std::string result;
    } rows[] = {
        {"key too long", FileUtils::Encrypt("x", std::string(33, 'k'))},
        {"empty key", FileUtils::Encrypt_2(std::string("\0\1", 2), "")},
        {"not Base64", FileUtils::Decrypt("not base64!", key)},
        {"not whole blocks", FileUtils::Decrypt("YWJj", key)},
        {"bad padding", FileUtils::Decrypt(FileUtils::Encrypt("x", key), std::string(32, 'k'))},
        {"nothing to decrypt", FileUtils::Decrypt("", key)},
    };
    for (const auto& row : rows) EXPECT_EQ(row.result, "") << row.what;
    // One error per row: a failure that stayed silent, or was logged twice, would break the count.
    EXPECT_EQ(m_log.Count(LogType::Error), std::size(rows));
    // Bytes with zeros survive; the one-argument Decrypt takes the data-file key.
    const std::string bytes("\0\xff\x01z", 4);
    EXPECT_EQ(FileUtils::Decrypt(FileUtils::Encrypt_2(bytes, key)), bytes);
}

TEST_F(FileUtilsTest, FailedEncryptionKeepsTheRecord) {
    FileUtils::SetData("keep.txt", "good");
    // A 40-byte key is longer than AES-256 allows, so the encryption inside the next SetData
    // fails. SetData has to stop there, without throwing; writing the empty result would destroy
    // the good record.
    FileUtils::set_PrivateKey(std::string(40, 'k'));
    FileUtils::SetData("keep.txt", "lost?");
    // The old record can be read only with the key it was written with, so the key is put back
    // before the check.
    FileUtils::set_PrivateKey(m_savedKey);
    EXPECT_EQ(FileUtils::GetData("keep.txt"), "good");
    EXPECT_TRUE(m_log.Contains("Encrypt failed"));
}

// Writes go to a temporary file that is renamed over the target: byte for byte what a
// direct write gives, with a plain file's permissions, and nothing left of a failed one.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write call fails with EFBIG instead, and the code under test gets to handle
        // it.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, because an unprivileged
        // process could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Limit and signal handling apply to the whole process, so an instance should cover just the
    // one write under test. Other file output in that scope would be cut short as well.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_saved{};
    void (*m_oldHandler)(int);
};

TEST_F(FileUtilsTest, WritesAreExactAndAFailedWriteKeepsTheOldFile) {
    // The length is given because the text holds a zero byte: 3 bytes of byte order mark, the
    // zero, "line", CR LF and 0xff make 11. Dropping the mark, converting line ends or re-encoding
    // the text would each change the result.
    const std::string bytes("\xef\xbb\xbf\0line\r\n\xff", 11);
    // Lambdas without captures convert to plain function pointers, so the three writers share one
    // signature. SetData ignores the target argument because it takes a record name and finds the
    // path itself; its expected content is the ciphertext, which is the same on each run.
    const struct {
        const char* name;
        void (*write)(const std::string& content, const fs::path& target);
        fs::path target;
        std::string expected;
    } writers[] = {
        {"WriteData", [](const std::string& c, const fs::path& t) { FileUtils::WriteData(c, t.string()); },
         m_tmp / "d/data.bin", bytes},
        {"WriteText", [](const std::string& c, const fs::path& t) { FileUtils::WriteText(c, t.string()); },
         m_tmp / "t/text.txt", bytes},
        {"SetData", [](const std::string& c, const fs::path&) { FileUtils::SetData("s/rec.txt", c); },
         data() / "s/rec.txt", FileUtils::Encrypt(bytes, FileUtils::PrivateKey())},
    };
    // With this mask a file created the ordinary way gets 0666 less 022, that is 0644. Fixing the
    // mask keeps the permission check independent of the shell that runs the tests.
    mode_t savedMask = ::umask(022);
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        w.write(bytes, w.target);
        EXPECT_EQ(ReadFile(w.target), w.expected);
        // Temporary files are often created as 0600; the rename would carry that mode over to the
        // target.
        EXPECT_EQ(fs::status(w.target).permissions(), fs::perms(0644));
        {
            FileSizeLimit limit(8);  // the new content is cut short after 8 bytes
            // For each writer the content is far above 8 bytes, so the file breaks off partway.
            // The failure must reach the caller as an exception and leave the target untouched.
            EXPECT_THROW(w.write(std::string(4096, 'n'), w.target), Engine::IOException);
        }
        EXPECT_EQ(ReadFile(w.target), w.expected);
        // A single entry means that the failed write removed its temporary file too.
        EXPECT_EQ(Entries(w.target.parent_path()).size(), 1u);
    }
    ::umask(savedMask);
    // A directory in the target's place: the rename fails and the temporary goes.
    fs::create_directories(m_tmp / "busy/inner");
    EXPECT_THROW(FileUtils::WriteText("x", (m_tmp / "busy").string()), Engine::IOException);
    // "d" and "t" come from the first two writers. SetData wrote below the player's data path, so
    // it adds nothing here.
    EXPECT_THAT(Entries(m_tmp.path()), testing::UnorderedElementsAre("busy", "d", "t"));
}

// A writer killed mid-write leaves its temporary beside the target; the next write of that
// target removes it, but not one a running process may still be writing.
TEST_F(FileUtilsTest, AWriteRemovesTheTemporariesOfKilledWriters) {
    pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // _exit skips the exit handlers and stream flushing that the child inherited, so the parent's
    // buffered test output is not printed twice.
    if (gone == 0) ::_exit(0);
    // Until it is waited for, an exited child remains a zombie and its process id still counts as
    // in use. Only after this call does the id belong to no process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const fs::path target = m_tmp / "Version.txt";
    const std::string stale = "Version.txt.tmp-" + std::to_string(gone) + "-7-0";
    // The parent of the test process is alive while the test runs, so its id stands for a writer
    // that may still be busy.
    const std::string running = "Version.txt.tmp-" + std::to_string(::getppid()) + "-7-0";
    // Of the four leftovers only the first may go: the second has a live process id, the third has
    // no id to check, and the fourth belongs to another target.
    for (const auto& name : {stale, running, std::string("Version.txt.tmp-x"), std::string("Other.txt.tmp-1-1-1")})
        std::ofstream(m_tmp / name) << "half";
    FileUtils::WriteText("1.0.2.0", target.string());
    EXPECT_EQ(ReadFile(target), "1.0.2.0");
    EXPECT_THAT(Entries(m_tmp.path()),
                testing::UnorderedElementsAre("Version.txt", running, "Version.txt.tmp-x", "Other.txt.tmp-1-1-1"));
}

TEST_F(FileUtilsTest, ReadBytesFromFileIsNullWithoutAFileAndLogsReadFailures) {
    EXPECT_EQ(FileUtils::ReadBytesFromFile(""), std::nullopt);
    EXPECT_EQ(FileUtils::ReadBytesFromFile((m_tmp / "missing").string()), std::nullopt);
    EXPECT_EQ(FileUtils::ReadBytesFromFile(m_tmp.path().string()), std::nullopt);  // a directory
    // No path, no file and a directory all count as "nothing to read" and stay out of the log.
    // Only a file that exists and fails to read is reported.
    EXPECT_EQ(m_log.Lines().size(), 0u);
    const std::string bytes("a\0b\xff", 4);
    EXPECT_EQ(FileUtils::ReadBytesFromFile(m_tmp.Write("f.bin", bytes).string()), bytes);
    // A file that is there but cannot be read (even by root).
    EXPECT_EQ(FileUtils::ReadBytesFromFile("/proc/self/mem"), std::nullopt);
    // Opening /proc/self/mem works, but reading from offset 0 fails because no memory is mapped
    // there. That reaches the read error path without depending on file permissions.
    EXPECT_TRUE(m_log.Has(LogType::Error, "can not loadFile At /proc/self/mem"));
}

TEST_F(FileUtilsTest, TailDigestCoversTheLastBytes) {
    std::string content;
    for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>('a' + (i * 7) % 26));
    const std::string small = content.substr(0, 100);
    const std::string smallPath = m_tmp.Write("100.bin", small).string();
    const std::string largePath = m_tmp.Write("5000.bin", content).string();
    // The digest covers the last lastLen bytes: 64 of 100 starts at offset 36, and 1024 of 5000
    // starts at 3976. A length beyond the file takes all of it, and 0 gives the digest of no bytes
    // rather than an empty string.
    const struct {
        std::string path;
        int lastLen;
        std::string digested;
    } rows[] = {
        {smallPath, 64, small.substr(36)},
        {smallPath, 1024, small},
        {largePath, 1024, content.substr(5000 - 1024)},
        {smallPath, 0, ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileUtils::GetMD5HashFromFile(row.path, row.lastLen), Corvane::Tools::Md5Sum(row.digested))
            << row.path << " " << row.lastLen;
    // Without a length the last 64 bytes are taken, the same slice as in the first row.
    EXPECT_EQ(FileUtils::GetMD5HashFromFile(smallPath), Corvane::Tools::Md5Sum(small.substr(36)));
    EXPECT_EQ(FileUtils::GetMD5HashFromFile((m_tmp / "none").string()), "");
    EXPECT_EQ(m_log.Lines().size(), 0u);

    // An empty file gives an empty string and a logged error, unlike the missing file above, which
    // gives an empty string and logs nothing.
    EXPECT_EQ(FileUtils::GetMD5HashFromFile(m_tmp.Write("empty", "").string(), 1024), "");
    EXPECT_TRUE(m_log.Has(LogType::Error, "文空间"));
    try {
        FileUtils::GetMD5HashFromFile(smallPath, -1);
        FAIL() << "no error";
    } catch (const Engine::Exception& e) {
        EXPECT_THAT(e.what(), testing::StartsWith("GetMD5HashFromFile() fail,error:"));
    }
}

TEST_F(FileUtilsTest, CopyDirectoryReplacesTheDestination) {
    m_tmp.Write("src/a.txt", "A");
    m_tmp.Write("src/sub/b.txt", "B");
    m_tmp.Write("src/sub/c.png", "C");
    m_tmp.Write("dst/stale.txt", "old");
    const std::string src = (m_tmp / "src").string(), dst = (m_tmp / "dst").string();
    FileUtils::CopyDirectory(src, dst);
    EXPECT_FALSE(fs::exists(m_tmp / "dst/stale.txt"));
    EXPECT_EQ(ReadFile(m_tmp / "dst/a.txt"), "A");
    EXPECT_EQ(ReadFile(m_tmp / "dst/sub/c.png"), "C");

    // The destination still holds sub/ from the first copy. It is cleared again, so after this
    // filtered, top-level copy only a.txt is left.
    FileUtils::CopyDirectory(src, dst, "*.txt", Corvane::SearchOption::TopDirectoryOnly);
    EXPECT_THAT(Entries(m_tmp / "dst"), testing::ElementsAre("a.txt"));

    // Nothing is deleted when the copy cannot happen.
    EXPECT_THROW(FileUtils::CopyDirectory((m_tmp / "none").string(), dst), Engine::IOException);
    // The destination contains the source here, so clearing it first would delete the files to be
    // copied. The check therefore has to come before any deletion, and the same goes for copying a
    // directory onto itself.
    EXPECT_THROW(FileUtils::CopyDirectory(src, m_tmp.path().string()), Engine::ArgumentException);
    EXPECT_THROW(FileUtils::CopyDirectory(src, src), Engine::ArgumentException);
    EXPECT_TRUE(fs::exists(m_tmp / "dst/a.txt"));
    EXPECT_TRUE(fs::exists(m_tmp / "src/sub/b.txt"));
}

TEST_F(FileUtilsTest, SafelyCopyFile) {
    const std::string missing = (m_tmp / "no.txt").string();
    FileUtils::SafelyCopyFile(missing, (m_tmp / "out.txt").string());
    EXPECT_TRUE(m_log.Has(LogType::Log, "找不到文件" + missing));
    EXPECT_FALSE(fs::exists(m_tmp / "out.txt"));

    const std::string from = m_tmp.Write("in.txt", "new").string();
    // The old content is longer than the new one, so bytes left over from it would show up if the
    // file were overwritten without being cut to size.
    const std::string to = m_tmp.Write("deep/er/out.txt", "old longer").string();
    FileUtils::SafelyCopyFile(from, to);
    EXPECT_EQ(ReadFile(to), "new");
    FileUtils::SafelyCopyFile(from, (m_tmp / "fresh/dir/copy.txt").string());
    EXPECT_EQ(ReadFile(m_tmp / "fresh/dir/copy.txt"), "new");
    FileUtils::SafelyCopyFile(from, from);  // onto itself: the file stays
    EXPECT_EQ(ReadFile(from), "new");
}

TEST_F(FileUtilsTest, RenameFile) {
    const std::string origin = m_tmp.Write("o.txt", "O").string();
    const std::string taken = m_tmp.Write("taken.txt", "T").string();
    EXPECT_FALSE(FileUtils::RenameFile((m_tmp / "none").string(), (m_tmp / "x").string()));
    EXPECT_FALSE(fs::exists(m_tmp / "x"));
    // Without the third argument an existing target is an error, and both files keep their
    // content. A missing source, by contrast, only returns false.
    EXPECT_THROW(FileUtils::RenameFile(origin, taken), Engine::IOException);
    EXPECT_EQ(ReadFile(origin), "O");
    EXPECT_EQ(ReadFile(taken), "T");
    EXPECT_TRUE(FileUtils::RenameFile(origin, (m_tmp / "moved.txt").string(), true));
    EXPECT_FALSE(fs::exists(origin));
    EXPECT_EQ(ReadFile(m_tmp / "moved.txt"), "O");
}

TEST_F(FileUtilsTest, FileSizeIsClampedAt2GiBAndExactIn64Bits) {
    EXPECT_EQ(FileUtils::GetFileSize((m_tmp / "none").string()), 0);
    EXPECT_EQ(FileUtils::GetFileSize(m_tmp.path().string()), 0);  // a directory is no file
    EXPECT_EQ(FileUtils::GetFileSize(m_tmp.Write("five", "12345").string()), 5);
    const struct {
        std::int64_t size;
        std::int32_t clamped;
    } rows[] = {{INT32_MAX, INT32_MAX}, {std::int64_t{1} << 31, INT32_MAX}, {std::int64_t{3} << 30, INT32_MAX}};
    for (const auto& row : rows) {
        const std::string path = (m_tmp / "sparse").string();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, row.size), 0);  // sparse: costs no disk
        ::close(fd);
        EXPECT_EQ(FileUtils::GetFileSize(path), row.clamped) << row.size;
        EXPECT_EQ(FileUtils::GetFileSize64(path), row.size);
    }
}

TEST_F(FileUtilsTest, DirectoryUpkeep) {
    m_tmp.Write("tree/a/b.txt", "b");
    const std::string tree = (m_tmp / "tree").string();
    // With false, only an empty directory may be deleted. After ResetDirectory has emptied the
    // tree, the same call succeeds.
    EXPECT_THROW(FileUtils::SafelyDeleteDir(tree, false), Engine::IOException);
    EXPECT_TRUE(fs::exists(m_tmp / "tree/a/b.txt"));
    FileUtils::ResetDirectory(tree);
    EXPECT_TRUE(fs::is_directory(tree));
    EXPECT_TRUE(fs::is_empty(tree));
    FileUtils::SafelyDeleteDir(tree, false);
    EXPECT_FALSE(fs::exists(tree));
    FileUtils::SafelyDeleteDir(tree);  // already gone: nothing to do

    const std::string file = (m_tmp / "made/on/the/way/f.txt").string();
    // Makes the parent directories only; f.txt itself is not created until WriteText runs.
    FileUtils::MakeSureFileDirExists(file);
    EXPECT_TRUE(fs::is_directory(m_tmp / "made/on/the/way"));
    FileUtils::MakeSureFileDirExists("bare-name.txt");  // the current directory: nothing to make
    FileUtils::WriteText("x", file);
    EXPECT_TRUE(FileUtils::ExistsFile(file));
    EXPECT_FALSE(FileUtils::ExistsFile((m_tmp / "made").string()));
    FileUtils::ResetFile(file);
    EXPECT_FALSE(fs::exists(file));
    FileUtils::SafelyDeleteFile(file);
    FileUtils::SafelyDeleteFile((m_tmp / "made").string());  // a directory is not a file
    EXPECT_TRUE(fs::exists(m_tmp / "made"));
    // With the flag left out, the delete is recursive: "made" still contains on/the/way.
    FileUtils::SafelyDeleteDir((m_tmp / "made").string());
    EXPECT_FALSE(fs::exists(m_tmp / "made"));
}

TEST_F(FileUtilsTest, ScriptsReachEveryOperation) {
    const Engine::TypeInfo* type = Engine::TypeInfo::Find("FileUtils");
    ASSERT_NE(type, nullptr);
    for (const char* name :
         {"ReadBytesFromFile", "SetData", "GetData", "UnGetData", "Encrypt", "Encrypt_2", "Decrypt", "CopyDirectory",
          "SafelyCopyFile", "MakeSureDirExist", "MakeSureFileDirExists", "SafelyDeleteDir", "SafelyDeleteFile",
          "ResetDirectory", "ResetFile", "GetFileSize", "ExistsFile", "RenameFile", "WriteData", "WriteText",
          "GetMD5HashFromFile"}) {
        const Engine::MemberInfo* m = type->FindMember(name);
        ASSERT_NE(m, nullptr) << name;
        EXPECT_EQ(m->kind, Engine::MemberKind::StaticMethod) << name;
    }
    EXPECT_EQ(type->FindMember("PrivateKey"), nullptr);  // the key stays out of the scripts' reach

    const Engine::MemberInfo* set = type->FindMember("SetData");
    Engine::Variant setArgs[] = {Engine::Variant(std::string("s.txt")), Engine::Variant(std::string("via script"))};
    // These are static methods, so no instance is passed and the arguments travel as an array of
    // Variants. The name, the argument types and their order are what a script relies on.
    set->invoke(nullptr, setArgs);
    Engine::Variant getArgs[] = {Engine::Variant(std::string("s.txt"))};
    EXPECT_EQ(type->FindMember("GetData")->invoke(nullptr, getArgs).AsString(), "via script");
    Engine::Variant readArgs[] = {Engine::Variant(std::string((m_tmp / "none").string()))};
    // The missing file's nullopt has to reach scripts as an empty Variant, not as an empty string,
    // or they could not tell it from an empty file.
    EXPECT_TRUE(type->FindMember("ReadBytesFromFile")->invoke(nullptr, readArgs).IsEmpty());
}

// The environment's key is read when the key is first needed: checked in a fresh process.
TEST(FileUtilsKey, EnvironmentNamesTheKeyAtFirstUse) {
    // This test runs twice. The parent finds the variable unset and starts the same binary again;
    // the child finds it set, makes the real check and returns, which also stops it from spawning
    // further children.
    const char* expected = std::getenv("CORVANE_TEST_EXPECTED_KEY");
    if (expected) {
        EXPECT_EQ(FileUtils::PrivateKey(), expected);
        return;
    }
    const std::string key = "Env1Key2For3Data4Files5Abcdefghi";
    ChildRun child = Spawn({"/proc/self/exe", "--gtest_filter=FileUtilsKey.EnvironmentNamesTheKeyAtFirstUse"},
                      {"CORVANE_DATA_FILE_KEY=" + key, "CORVANE_TEST_EXPECTED_KEY=" + key});
    EXPECT_EQ(child.status, 0) << child.out;
    // The exit status alone is not enough, since a filter that matches no test can also end with
    // status 0. The summary line shows that the child really ran one.
    EXPECT_THAT(child.out, testing::HasSubstr("[  PASSED  ] 1 test"));
}

} // namespace
