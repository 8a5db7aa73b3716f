#pragma once
// Streams the body of one download into "<savePath>.temp", appending to the bytes kept from
// earlier attempts, reports progress through the download service and moves the finished file
// into place once it is on the disk and, when its MD5 is known, checked.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/DownloadHandler.h"

namespace Engine {
class AsyncOperation;
}

namespace Corvane::Service::Download {

class XCDownloadHandler : public Engine::DownloadHandler {
    CORVANE_OBJECT(XCDownloadHandler, Engine::DownloadHandler)
public:
    // The web request hands the data over from its 200 KiB receive buffer; every chunk is
    // written to the file as it comes, so a file is never held in memory.
    static constexpr int bufferSize = 204800;

    // The validator of the answer that wrote the kept bytes lives beside the temporary file.
    static constexpr const char* validatorSuffix = ".validator";

    // Opens nothing, so a queue of thousands of requests holds no files: deletes a stale
    // temporary file unless resuming is on, and counts the bytes kept in it. `expectedMd5`
    // (32 hex digits in either case, or "" for none) is checked before the file is moved.
    explicit XCDownloadHandler(std::string savePath, std::string expectedMd5 = {});
    ~XCDownloadHandler() override;

    // When the transfer starts: creates the destination's directory and opens the temporary
    // file (from its end when resuming, emptied otherwise). False, with the error logged, when
    // either fails; the handler is then failed().
    bool Open();
    // The validator (a strong ETag, else a Last-Modified date) of the answer the kept bytes
    // came from; "" when none is known or nothing is kept. Sent as If-Range with the range.
    const std::string& resumeValidator() const { return m_resumeValidator; }

    void ReceiveContentLengthHeader(std::uint64_t contentLength) override;
    bool ReceiveData(const std::uint8_t* data, int count) override;
    void CompleteContent() override;
    // Called when the web request releases its handler: the file is closed, never moved.
    void Dispose() override;
    // Closes the temporary file if it is still open; the bytes in it stay for a later attempt.
    void ErrorDispose();

    const std::string& savePath() const { return m_savePath; }
    const std::string& tempPath() const { return m_tempPath; }
    const std::string& fileName() const { return m_fileName; }
    const std::string& expectedMd5() const { return m_expectedMd5; }
    // Bytes in the temporary file: those kept from earlier attempts plus those received now.
    std::int64_t downloadLength() const { return m_downloadLength; }
    // The full size of the file as far as known.
    std::int64_t totalLength() const { return m_totalLength; }
    float progress() const { return m_progress; }
    bool isOpen() const { return m_fd >= 0; }

    // The end of the content was reached and the file is being (or was) synced, checked and
    // moved off the main thread; done once the outcome below is known. Null before.
    const std::shared_ptr<Engine::AsyncOperation>& finishing() const { return m_finishing; }
    // The file was moved into place.
    bool isComplete() const { return m_complete; }
    // The transfer did not bring the file: the temporary file could not be opened, the answer
    // was not the file (or not the continuation of the kept bytes), its bytes were not the
    // expected ones, or they could not be moved into place.
    bool failed() const { return m_failed; }
    // The received bytes had another MD5 than the expected one (they were deleted).
    bool md5Mismatch() const { return m_md5Mismatch; }
    // Their MD5 (lower-case hex) when it was checked.
    const std::string& actualMd5() const { return m_actualMd5; }

    template <class R>
    static void Describe(R& r);

private:
    struct Finishing;

    void Close();
    // Empties the temporary file (and forgets its validator): the next bytes start the file.
    void StartOver();
    // Whether a partial answer continues the kept bytes: the range starts where they end and
    // the answer's validator, when both sides have one, is the one they came from.
    bool ContinuesKeptBytes() const;
    // The answer's strong ETag, else its Last-Modified date; "" when it has neither.
    std::string AnswerValidator() const;
    void KeepValidator();
    void UpdateProgress();
    void FinishContent();
    void Finished(const Finishing& finish);

    std::string m_savePath;
    std::string m_tempPath;
    std::string m_validatorPath;
    int m_fd = -1;
    std::string m_fileName;
    std::string m_expectedMd5;
    std::string m_resumeValidator;
    std::string m_actualMd5;
    std::int64_t m_downloadLength = 0;
    std::int64_t m_totalLength = 0;
    float m_progress = 0;
    bool m_resume = false;
    // The answer is not the file (an error status): its body is neither kept nor moved.
    bool m_rejected = false;
    bool m_contentEnded = false;
    bool m_complete = false;
    bool m_failed = false;
    bool m_md5Mismatch = false;
    std::shared_ptr<Engine::AsyncOperation> m_finishing;
};

} // namespace Corvane::Service::Download
