#pragma once
// Whole-file reads and writes, directory upkeep, tail digests and the encrypted data files
// of the persistent data directory, for the framework and (all of it) for the scripts.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/object/Object.h"
#include "net/SearchOption.h"

namespace Corvane {

// Static members only. Writes replace a file through a temporary file and a rename, so a
// write cut short keeps the previous file. File-system failures reach the caller as
// Engine::IOException, except where an operation says it logs instead.
class FileUtils : public Engine::Object {
    CORVANE_OBJECT(FileUtils, Engine::Object)
public:
    FileUtils() = delete;

    // The key of the encrypted data files: its UTF-8 bytes, filled up to 32 with zero bytes,
    // are the AES-256 key (an empty key or one over 32 bytes fails). It starts as the build's
    // key, unless the environment variable CORVANE_DATA_FILE_KEY is set (non-empty) when it is
    // first needed. Records written with one key read only with the same key.
    static std::string PrivateKey();
    static void set_PrivateKey(std::string key);

    // nullopt for an empty path, a missing file, or (logged) a read failure.
    static std::optional<std::string> ReadBytesFromFile(const std::string& path);

    // The encrypted record `fileName` (which may hold subdirectories) below the persistent
    // data directory. When the encryption fails (logged) the old record is left as it was.
    static void SetData(const std::string& fileName, const std::string& content);
    // The decrypted record; "" when it is missing or does not decrypt.
    static std::string GetData(const std::string& fileName);
    // The record's stored (Base64) text; "" when it is missing.
    static std::string UnGetData(const std::string& fileName);

    // Base64 of AES-ECB-PKCS7 over the bytes; "" (with an error logged) on any failure.
    static std::string Encrypt(const std::string& text, const std::string& key);
    static std::string Encrypt_2(const std::string& data, const std::string& key);
    static std::string Decrypt(const std::string& text, const std::string& key);
    static std::string Decrypt(const std::string& text) { return Decrypt(text, PrivateKey()); }

    // Replaces `dest` with copies of the matching files of `source`, keeping their layout.
    static void CopyDirectory(const std::string& source, const std::string& dest,
                              const std::string& searchPattern = "*.*",
                              SearchOption option = SearchOption::AllDirectories);
    // Logs "找不到文件<source>" when there is no source file.
    static void SafelyCopyFile(const std::string& sourcePath, const std::string& targetPath);

    static void MakeSureDirExist(const std::string& dir);
    static void MakeSureFileDirExists(const std::string& filePath);
    static void SafelyDeleteDir(const std::string& dir, bool recursive = true);
    static void SafelyDeleteFile(const std::string& file);
    static void ResetDirectory(const std::string& dir);
    static void ResetFile(const std::string& file);

    // 0 for a missing file; a file of 2 GiB or more reads as INT32_MAX (see GetFileSize64).
    static std::int32_t GetFileSize(const std::string& filePath);
    static std::int64_t GetFileSize64(const std::string& filePath);
    static bool ExistsFile(const std::string& filePath);
    // False when there is no origin file; a move onto an existing target throws.
    static bool RenameFile(const std::string& originFilePath, const std::string& targetFilePath,
                           bool deleteOrigin = false);

    static void WriteData(const std::string& data, const std::string& path);
    static void WriteText(const std::string& text, const std::string& path);

    // MD5 (32 lower-case hex digits) of the file's last `lastLen` bytes (all of a shorter
    // file); "" for a missing file, and for an empty one with "文空间" logged. Failures throw
    // Engine::Exception "GetMD5HashFromFile() fail,error:<cause>".
    static std::string GetMD5HashFromFile(const std::string& fileName, int lastLen = 64);

    template <class R>
    static void Describe(R& r);

private:
    static std::string DataPath(const std::string& fileName);
};

} // namespace Corvane
