#pragma once
// MD5 digests of files and texts, recursive file listings without ".meta" files, and small
// scene-object helpers.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"

namespace Corvane {

class Tools {
public:
    Tools() = delete;

    // Appends the files of `path` (not ".meta" ones), "\" turned into "/", then those of its
    // subdirectories, depth first. Both levels follow the file system's listing order
    // (std::filesystem::directory_iterator, unsorted). The first run empties the list.
    static void RecursiveFilePath(const std::string& path, std::vector<std::string>& allFilePath,
                                  bool isFirstRun = true);
    // Maps each directory that holds files (under its path as it was reached) to its
    // non-".meta" files; a directory of ".meta" files only maps to an empty list. The first
    // run clears the map.
    static void RecursiveDirFilePath(const std::string& path,
                                     std::map<std::string, std::vector<std::string>>& allDirPath,
                                     bool isFirstRun = true);

    // MD5 of the whole file as 32 lower-case hex digits; `size` gets the file's length.
    // Failures throw Engine::Exception "md5file() fail, error:<cause>".
    static std::string MD5File(const std::string& file, std::int64_t& size);
    // Bytes 4 to 11 of the text's MD5 as 16 upper-case hex digits.
    static std::string MD5String(const std::string& str);
    // MD5 of the text's ASCII form (every other character becomes "?"), 32 lower-case digits.
    static std::string Md5Sum(const std::string& input);

    // The object's T, added when it has none; null for a null object.
    template <class T>
    static Engine::Ref<T> GetComponentSafe(Engine::GameObject* obj) {
        if (Engine::IsNull(obj)) return nullptr;
        if (auto c = obj->GetComponent<T>()) return c;
        return obj->AddComponent<T>();
    }
    template <class T>
    static Engine::Ref<T> GetComponentSafe(const Engine::Ref<Engine::GameObject>& obj) {
        return GetComponentSafe<T>(obj.get());
    }

    // The T of the descendant at the slash path `subnode`; null when any of it is missing.
    template <class T>
    static Engine::Ref<T> Get(Engine::GameObject* obj, const std::string& subnode) {
        if (Engine::IsNull(obj)) return nullptr;
        Engine::Transform* child = obj->transform()->Find(subnode);
        if (Engine::IsNull(child)) return nullptr;
        return child->gameObject()->GetComponent<T>();
    }
    template <class T>
    static Engine::Ref<T> Get(const Engine::Ref<Engine::GameObject>& obj, const std::string& subnode) {
        return Get<T>(obj.get(), subnode);
    }

    // Local position zero, local scale one, local rotation identity.
    static void Reset(Engine::Transform* tfm);
};

} // namespace Corvane
