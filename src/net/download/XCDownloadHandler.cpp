#include "net/download/XCDownloadHandler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/AsyncOperation.h"
#include "engine/runtime/Runtime.h"
#include "net/FileIO.h"
#include "net/Tools.h"
#include "net/download/DownloadService.h"
#include "schedule/ThreadPool.h"

namespace Corvane::Service::Download {

namespace fs = std::filesystem;

static_assert(XCDownloadHandler::bufferSize == Engine::DownloadHandler::receiveBufferSize,
              "chunks are written as the web request delivers them");

template <class R>
void XCDownloadHandler::Describe(R& r) {
    r.property("downloadLength", &XCDownloadHandler::downloadLength);
    r.property("totalLength", &XCDownloadHandler::totalLength);
    r.property("progress", &XCDownloadHandler::progress);
}

CORVANE_DEFINE_TYPE(XCDownloadHandler, "XCDownloadHandler")

namespace {

std::int64_t SizeOnDisk(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
}

std::string ReadSmallFile(const std::string& path) {
    try {
        return FileIO::IsFile(path) ? FileIO::ReadAll(path) : std::string();
    } catch (const std::exception&) {
        return {};  // unreadable: resume without a validator
    }
}

// Without a sync: losing it to a power cut only costs the check, and the MD5 check, when there
// is one, still catches a spliced file.
void WriteSmallFile(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok) ::unlink(path.c_str());
}

// The first byte a "Content-Range: bytes FIRST-LAST/TOTAL" answer carries; -1 when absent or
// not of that form.
std::int64_t RangeStart(const std::string& contentRange) {
    constexpr std::string_view prefix = "bytes ";
    if (contentRange.compare(0, prefix.size(), prefix) != 0) return -1;
    std::int64_t first = 0;
    std::size_t i = prefix.size();
    if (i >= contentRange.size() || !std::isdigit(static_cast<unsigned char>(contentRange[i]))) return -1;
    for (; i < contentRange.size() && std::isdigit(static_cast<unsigned char>(contentRange[i])); ++i)
        first = first * 10 + (contentRange[i] - '0');
    return i < contentRange.size() && contentRange[i] == '-' ? first : -1;
}

} // namespace

// The end of a download, off the main thread: the file is synced and closed, its digest
// checked, and it is moved into place with the directory synced. Only this object is shared
// with the main thread, which reads the outcome once the operation is finished.
struct XCDownloadHandler::Finishing : Engine::SignalOperation {
    int fd = -1;
    std::string tempPath;
    std::string savePath;
    std::string validatorPath;
    std::string expectedMd5;  // lower case; "" for no check

    bool moved = false;
    bool mismatch = false;
    std::string actualMd5;
    std::string error;

    ~Finishing() override {
        if (fd >= 0) ::close(fd);
    }

    void Run() noexcept {
        try {
            FileIO::Sync(fd, tempPath);
            const int closing = fd;
            fd = -1;
            if (::close(closing) != 0 && errno != EINTR)
                FileIO::Throw(std::error_code(errno, std::generic_category()), tempPath);
            if (!expectedMd5.empty()) {
                std::int64_t size = 0;
                actualMd5 = Tools::MD5File(tempPath, size);
                if (actualMd5 != expectedMd5) {
                    mismatch = true;
                    ::unlink(tempPath.c_str());
                    ::unlink(validatorPath.c_str());
                    Finish();
                    return;
                }
            }
            FileIO::MoveReplacing(tempPath, savePath);
            ::unlink(validatorPath.c_str());
            moved = true;
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
        Finish();
    }
};

XCDownloadHandler::XCDownloadHandler(std::string savePath, std::string expectedMd5)
    : m_savePath(std::move(savePath)), m_expectedMd5(Engine::Ascii::ToLower(expectedMd5)) {
    m_fileName = fs::path(m_savePath).filename().string();
    m_tempPath = m_savePath + ".temp";
    m_validatorPath = m_tempPath + validatorSuffix;
    m_resume = DownloadService::breakPointResume();
    if (!m_resume) {
        // What cannot be deleted here is emptied when the transfer opens the file.
        ::unlink(m_tempPath.c_str());
        ::unlink(m_validatorPath.c_str());
    }
    m_downloadLength = m_resume ? SizeOnDisk(m_tempPath) : 0;
    m_progress = 0;
}

XCDownloadHandler::~XCDownloadHandler() { Close(); }

bool XCDownloadHandler::Open() {
    if (m_fd >= 0) return true;
    try {
        FileIO::CreateDirectories(fs::path(m_savePath).parent_path().string());
    } catch (const std::exception& e) {
        m_failed = true;
        Engine::Debug::LogError("download error! cannot create the directory of " + m_savePath + " - " + e.what());
        return false;
    }
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (m_resume ? 0 : O_TRUNC);
    m_fd = ::open(m_tempPath.c_str(), flags, 0666);
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0) {
        const std::string reason = std::strerror(errno);
        Close();
        m_failed = true;
        Engine::Debug::LogError("download error! cannot open temp file. - " + m_tempPath + " (" + reason + ")");
        return false;
    }
    m_downloadLength = static_cast<std::int64_t>(st.st_size);
    m_resumeValidator = m_downloadLength > 0 ? ReadSmallFile(m_validatorPath) : std::string();
    if (m_resumeValidator.find_first_of("\r\n") != std::string::npos) m_resumeValidator.clear();
    if (m_downloadLength == 0) ::unlink(m_validatorPath.c_str());
    m_progress = 0;
    return true;
}

void XCDownloadHandler::Close() {
    if (m_fd < 0) return;
    ::close(m_fd);
    m_fd = -1;
}

void XCDownloadHandler::StartOver() {
    if (m_fd >= 0 && ::ftruncate(m_fd, 0) != 0)
        FileIO::Throw(std::error_code(errno, std::generic_category()), m_tempPath);
    ::unlink(m_validatorPath.c_str());
    m_resumeValidator.clear();
    m_downloadLength = 0;
}

std::string XCDownloadHandler::AnswerValidator() const {
    // A weak tag cannot validate a range; a date then stands in for it.
    std::string validator = GetResponseHeader("ETag");
    if (validator.empty() || validator.front() != '"') validator = GetResponseHeader("Last-Modified");
    return validator;
}

bool XCDownloadHandler::ContinuesKeptBytes() const {
    const std::string range = GetResponseHeader("Content-Range");
    if (!range.empty() && RangeStart(range) != m_downloadLength) return false;
    const std::string validator = AnswerValidator();
    return m_resumeValidator.empty() || validator.empty() || validator == m_resumeValidator;
}

void XCDownloadHandler::KeepValidator() {
    if (!m_resume) return;
    const std::string validator = AnswerValidator();
    // The file beside the temporary one always holds m_resumeValidator.
    if (validator == m_resumeValidator) return;
    if (validator.empty())
        ::unlink(m_validatorPath.c_str());
    else
        WriteSmallFile(m_validatorPath, validator);
    m_resumeValidator = validator;
}

void XCDownloadHandler::UpdateProgress() {
    m_progress = m_totalLength > 0 ? static_cast<float>(static_cast<double>(m_downloadLength) /
                                                        static_cast<double>(m_totalLength))
                                   : (m_contentEnded ? 1.0f : 0.0f);
}

void XCDownloadHandler::ReceiveContentLengthHeader(std::uint64_t contentLength) {
    const long status = responseCode();
    if (status == 416) {
        // The range asked for cannot be served. From byte 0 that means the file is empty;
        // later, the kept bytes do not fit the file on the server (it changed, or the temporary
        // file was already complete): drop them so the retry starts over.
        m_rejected = true;
        if (m_downloadLength == 0) {
            FinishContent();
        } else {
            if (m_fd >= 0) StartOver();
            m_failed = true;
        }
        return;
    }
    if (status != 0 && (status < 200 || status >= 300)) {
        // An error page is not the file: keep the partial bytes as they are for the retry.
        m_rejected = true;
        m_failed = true;
        return;
    }
    if (status == 206 && !ContinuesKeptBytes()) {
        // Bytes of another version of the file, or from another offset: splicing them onto the
        // kept ones would make a file that never was. The retry starts over.
        m_rejected = true;
        m_failed = true;
        if (m_fd >= 0) StartOver();
        return;
    }
    if (status == 200 && m_downloadLength > 0 && m_fd >= 0) {
        // The whole file (the server ignored the range, or it changed since the kept bytes
        // came): start the file over instead of appending a second copy after the partial one.
        StartOver();
    }
    if (status == 200 || status == 206) KeepValidator();
    // An answer without a length (chunked) is not an empty file: it ends with its content.
    if (contentLength == 0 && contentLengthKnown()) FinishContent();
    m_totalLength = contentLengthKnown() ? static_cast<std::int64_t>(contentLength) + m_downloadLength : 0;
    UpdateProgress();
    DownloadService::CallProgress(m_totalLength, m_downloadLength);
}

bool XCDownloadHandler::ReceiveData(const std::uint8_t* data, int count) {
    if (!data || count <= 0) return false;
    // A rejected answer goes on to its end (an error page stays a protocol error); a partial
    // answer that does not continue the file is stopped at once.
    if (m_rejected) return responseCode() != 206;
    // Data after the content was finished (an answer that announced no length) has no file
    // to go to: stop the transfer rather than lose it silently.
    if (m_fd < 0) return false;
    std::size_t left = static_cast<std::size_t>(count);
    const std::uint8_t* p = data;
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            FileIO::Throw(std::error_code(errno, std::generic_category()), m_tempPath);
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    m_downloadLength += count;
    UpdateProgress();
    DownloadService::CallProgress(m_totalLength, m_downloadLength);
    return true;
}

void XCDownloadHandler::CompleteContent() {
    if (m_rejected) {
        Close();
        return;
    }
    FinishContent();
}

void XCDownloadHandler::FinishContent() {
    if (m_fd < 0 || m_contentEnded) return;
    m_contentEnded = true;
    if (!FileIO::IsFile(m_tempPath)) {
        Close();
        DownloadService::CallComplete(false);
        Engine::Debug::LogError("download error! temp file not found. - " + m_tempPath);
        return;
    }
    auto finish = std::make_shared<Finishing>();
    finish->fd = m_fd;
    m_fd = -1;  // the work below closes it
    finish->tempPath = m_tempPath;
    finish->savePath = m_savePath;
    finish->validatorPath = m_validatorPath;
    finish->expectedMd5 = m_expectedMd5;
    m_finishing = finish;
    std::weak_ptr<XCDownloadHandler> self = SelfRef<XCDownloadHandler>();
    // The listener does not hold the operation: one that never completes (the runtime ends
    // first) is then freed with the runtime.
    finish->OnCompleted([self](Engine::AsyncOperation& operation) {
        auto handler = self.lock();
        if (!handler) return;
        // Completions are delivered by the frame loop: a subscriber that throws is logged
        // there and changes nothing about the file.
        try {
            handler->Finished(static_cast<const Finishing&>(operation));
        } catch (const std::exception& e) {
            Engine::Debug::LogException(e);
        }
    });
    Engine::Runtime::Current().Track(finish);
    // Syncing and hashing a large file takes a while: the frames go on meanwhile.
    if (!Pools::ThreadPool::QueueUserWorkItem(Engine::Action([finish] { finish->Run(); }))) finish->Run();
}

void XCDownloadHandler::Finished(const Finishing& finish) {
    m_actualMd5 = finish.actualMd5;
    if (finish.moved) {
        m_complete = true;
        UpdateProgress();
        DownloadService::CallComplete(true);
    } else if (finish.mismatch) {
        m_failed = true;
        m_md5Mismatch = true;
        m_downloadLength = 0;  // the bytes were deleted
        DownloadService::CallComplete(false);
    } else {
        m_failed = true;
        Engine::Debug::LogError("download error! cannot move " + m_tempPath + " to " + m_savePath + " - " +
                                finish.error);
    }
}

void XCDownloadHandler::Dispose() { Close(); }

void XCDownloadHandler::ErrorDispose() { Close(); }

} // namespace Corvane::Service::Download
