#include "net/download/XCDownloadHandler.h"

#include <filesystem>
#include <system_error>

#include "engine/base/Exceptions.h"
#include "engine/log/Debug.h"
#include "engine/reflect/TypeBuilder.h"
#include "net/download/DownloadService.h"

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

XCDownloadHandler::XCDownloadHandler(std::string savePath) : m_savePath(std::move(savePath)) {
    const fs::path save(m_savePath);
    m_fileName = save.filename().string();
    m_tempPath = m_savePath + ".temp";

    std::error_code ec;
    if (!DownloadService::breakPointResume() && fs::exists(m_tempPath, ec)) {
        fs::remove(m_tempPath, ec);
        if (ec) throw Engine::IOException("cannot delete " + m_tempPath + ": " + ec.message());
    }
    const fs::path dir = save.parent_path();
    if (!dir.empty() && !fs::is_directory(dir, ec)) {
        fs::create_directories(dir, ec);
        if (ec) throw Engine::IOException("cannot create directory " + dir.string() + ": " + ec.message());
    }
    OpenTemp("ab");
    m_downloadLength = static_cast<std::int64_t>(std::ftell(m_fs));
    m_progress = 0;
}

XCDownloadHandler::~XCDownloadHandler() { Close(); }

void XCDownloadHandler::OpenTemp(const char* mode) {
    m_fs = std::fopen(m_tempPath.c_str(), mode);
    if (!m_fs) throw Engine::IOException("cannot open " + m_tempPath);
    // Unbuffered: each received chunk goes to the file in one write.
    std::setvbuf(m_fs, nullptr, _IONBF, 0);
    std::fseek(m_fs, 0, SEEK_END);
}

void XCDownloadHandler::Close() {
    if (!m_fs) return;
    std::fclose(m_fs);
    m_fs = nullptr;
}

void XCDownloadHandler::UpdateProgress() {
    m_progress = m_totalLength > 0 ? static_cast<float>(static_cast<double>(m_downloadLength) /
                                                        static_cast<double>(m_totalLength))
                                   : (m_fs ? 0.0f : 1.0f);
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
        } else if (m_fs) {
            Close();
            OpenTemp("wb");
            m_downloadLength = 0;
        }
        return;
    }
    if (status != 0 && (status < 200 || status >= 300)) {
        // An error page is not the file: keep the partial bytes as they are for the retry.
        m_rejected = true;
        return;
    }
    if (status == 200 && m_downloadLength > 0 && m_fs) {
        // The server ignored the range and sends the whole file: start the file over instead
        // of appending a second copy after the partial one.
        Close();
        OpenTemp("wb");
        m_downloadLength = 0;
    }
    // An answer without a length (chunked) is not an empty file: it ends with its content.
    if (contentLength == 0 && contentLengthKnown()) FinishContent();
    m_totalLength = contentLengthKnown() ? static_cast<std::int64_t>(contentLength) + m_downloadLength : 0;
    UpdateProgress();
    DownloadService::CallProgress(m_totalLength, m_downloadLength);
}

bool XCDownloadHandler::ReceiveData(const std::uint8_t* data, int count) {
    if (!data || count <= 0) return false;
    if (m_rejected) return true;
    // Data after the content was finished (an answer that announced no length) has no file
    // to go to: stop the transfer rather than lose it silently.
    if (!m_fs) return false;
    if (std::fwrite(data, 1, static_cast<std::size_t>(count), m_fs) != static_cast<std::size_t>(count))
        throw Engine::IOException("cannot write " + m_tempPath);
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
    if (!m_fs) return;
    Close();
    std::error_code ec;
    if (fs::exists(m_tempPath, ec)) {
        fs::remove(m_savePath, ec);
        fs::rename(m_tempPath, m_savePath, ec);
        if (ec) throw Engine::IOException("cannot move " + m_tempPath + " to " + m_savePath + ": " + ec.message());
        m_complete = true;
        DownloadService::CallComplete(true);
    } else {
        DownloadService::CallComplete(false);
        Engine::Debug::LogError("download error! temp file not found. - " + m_tempPath);
    }
}

void XCDownloadHandler::Dispose() { Close(); }

void XCDownloadHandler::ErrorDispose() { Close(); }

} // namespace Corvane::Service::Download
