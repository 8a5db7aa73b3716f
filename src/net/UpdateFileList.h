#pragma once
// The update file list a content server publishes next to its bundle files: which files make up
// a content version, grouped in modules, with the MD5 of each so a download can be verified.
//   {"platform": "android", "version": "1.2.3.4",
//    "modules": [{"name": "ui/main", "version": "1.2.3.4",
//                 "files": [{"path": "<hash>", "md5": "<hash>"}]}, ...]}
#include <string>
#include <string_view>
#include <vector>

namespace Corvane::Service::Updates {

// One file of a module; `path` is relative to the folder the list was published in.
struct AssetFile {
    std::string path;
    std::string md5;

    friend bool operator==(const AssetFile&, const AssetFile&) = default;
};

// A group of files that is downloaded together (one bundle, or the manifest bundle).
struct AssetModule {
    std::string name;
    std::string version;
    std::vector<AssetFile> files;

    friend bool operator==(const AssetModule&, const AssetModule&) = default;
};

// The files of one content version for one platform.
struct FileList {
    std::string platform;
    std::string version;
    std::vector<AssetModule> modules;

    friend bool operator==(const FileList&, const FileList&) = default;
};

// The JSON text of a list (keys in field order, two-space indentation, a final newline).
std::string WriteFileList(const FileList& list);
// Reads a list; missing keys keep their empty defaults. Throws Engine::FormatException when the
// text is not JSON or a key holds a value of the wrong kind.
FileList ReadFileList(std::string_view json);

} // namespace Corvane::Service::Updates
