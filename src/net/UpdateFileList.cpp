/*
 * Converts a file list between its structs and JSON text: a platform and version, then modules,
 * each with its files and their MD5 values. Writing builds an ordered JSON tree and prints it;
 * reading parses the text and checks the type of each value before copying it out. Absent or null
 * fields are accepted as empty, while wrong types throw FormatException.
 */
#include "net/UpdateFileList.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"

namespace Corvane::Service::Updates {

namespace {

using Json = nlohmann::ordered_json;

std::string StringAt(const Json& obj, const char* key, const char* what) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return {};
    if (!it->is_string())
        throw Engine::FormatException(std::string("file list: '") + key + "' of " + what + " is not a string");
    return it->get<std::string>();
}

// The result points into the parsed tree, so it is valid only while that tree lives; null means
// there is nothing to loop over.
const Json* ArrayAt(const Json& obj, const char* key, const char* what) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return nullptr;
    if (!it->is_array())
        throw Engine::FormatException(std::string("file list: '") + key + "' of " + what + " is not an array");
    return &*it;
}

// Needed before the lookups: find on a non-object just reports nothing found, so an element such
// as 5 would pass as a module with empty fields.
void RequireObject(const Json& j, const char* what) {
    if (!j.is_object()) throw Engine::FormatException(std::string("file list: ") + what + " is not a JSON object");
}

} // namespace

std::string WriteFileList(const FileList& list) {
    // The ordered JSON type keeps insertion order, so the order of these assignments is the order
    // of the keys in the text.
    Json root = Json::object();
    root["platform"] = list.platform;
    root["version"] = list.version;
    Json modules = Json::array();
    for (const AssetModule& m : list.modules) {
        Json jm = Json::object();
        jm["name"] = m.name;
        jm["version"] = m.version;
        Json files = Json::array();
        for (const AssetFile& f : m.files) {
            Json jf = Json::object();
            jf["path"] = f.path;
            jf["md5"] = f.md5;
            files.push_back(std::move(jf));
        }
        jm["files"] = std::move(files);
        modules.push_back(std::move(jm));
    }
    root["modules"] = std::move(modules);
    // Indents by two spaces; dump throws if a string is not valid UTF-8.
    return root.dump(2) + "\n";
}

FileList ReadFileList(std::string_view json) {
    // With exceptions turned off, a syntax error comes back as a discarded value, which lets the
    // caller see FormatException instead of the library's own type.
    Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded()) throw Engine::FormatException("file list: the text is not JSON");
    RequireObject(root, "the list");
    FileList list;
    list.platform = StringAt(root, "platform", "the list");
    list.version = StringAt(root, "version", "the list");
    if (const Json* modules = ArrayAt(root, "modules", "the list")) {
        for (const Json& jm : *modules) {
            RequireObject(jm, "a module");
            AssetModule m;
            m.name = StringAt(jm, "name", "a module");
            m.version = StringAt(jm, "version", "a module");
            if (const Json* files = ArrayAt(jm, "files", "a module")) {
                for (const Json& jf : *files) {
                    RequireObject(jf, "a file");
                    m.files.push_back(AssetFile{StringAt(jf, "path", "a file"), StringAt(jf, "md5", "a file")});
                }
            }
            list.modules.push_back(std::move(m));
        }
    }
    return list;
}

} // namespace Corvane::Service::Updates
