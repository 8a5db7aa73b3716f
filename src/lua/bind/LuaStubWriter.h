#pragma once
// Writes the scripts' API as type annotations for the Lua language server (LuaLS meta files),
// so editors complete and check calls against exactly what is exported.
#include <filesystem>
#include <string>
#include <vector>

#include "lua/bind/ClassRegistry.h"

namespace Engine::Lua {

class LuaStubWriter {
public:
    // All classes and enums in one meta file, with the shared Event class first.
    static std::string Write(const std::vector<ExportedClass>& classes, const std::vector<ExportedEnum>& enums);
    // One meta file per class and per enum, named after it ("NButton.lua"), and "Event.lua"
    // for the shared Event class. Creates `dir` when missing; throws IOException when a file
    // cannot be written. Other files in `dir` are left alone.
    static void WriteFiles(const std::filesystem::path& dir, const std::vector<ExportedClass>& classes,
                           const std::vector<ExportedEnum>& enums);

    // The pieces, without the "---@meta" line.
    static std::string WriteEventClass();
    static std::string WriteClass(const ExportedClass& cls);
    static std::string WriteEnum(const ExportedEnum& e);
};

} // namespace Engine::Lua
