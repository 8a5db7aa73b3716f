#pragma once
// A second, smaller set of file and directory operations for the framework, with a
// filtered directory copy. File-system failures reach the caller as Engine::IOException.
#include <functional>
#include <string>

#include "net/SearchOption.h"

namespace Corvane {

class IOUtility {
public:
    // Takes a file's path as listed; false leaves the file out of a copy.
    using FileFilter = std::function<bool(const std::string& filePath)>;

    IOUtility() = delete;

    static bool ExistFile(const std::string& path);
    static bool ExistDir(const std::string& path);
    // No existence test: a missing file is no error, a directory there is one.
    static void DeleteFile(const std::string& path);
    static void DeleteFileSafe(const std::string& path);
    // The directory part of the path ("" for a bare file name).
    static std::string GetFileDir(const std::string& filePath);
    static void CheckDir(const std::string& path);
    static void CheckFileDir(const std::string& filePath);
    static void ClearDir(const std::string& path);
    static void DeleteDir(const std::string& path);
    static void CreateDir(const std::string& path);

    // Copies the matching files that the filter accepts (all of them without a filter) to
    // destDir + their path after sourceDir, with "/" separators; destDir is put in front as
    // it is, with no separator added. Existing files are overwritten.
    static void CopyDir(const std::string& sourceDir, const std::string& destDir, const std::string& searchPattern,
                        SearchOption option = SearchOption::AllDirectories, const FileFilter& filter = nullptr);
};

} // namespace Corvane
