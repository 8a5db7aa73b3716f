#include "lua/bind/ClassRegistry.h"

namespace Engine::Lua {

namespace {
// Never destroyed: the registrations (and the member data they point to) live as long as the
// process, and environments may still be closed during exit.
std::vector<ExportedClass>& ClassList() {
    static auto* classes = new std::vector<ExportedClass>;
    return *classes;
}
std::vector<ExportedEnum>& EnumList() {
    static auto* enums = new std::vector<ExportedEnum>;
    return *enums;
}
} // namespace

const ExportedMember* ExportedClass::Find(const std::string& member) const {
    for (const auto& m : members)
        if (m.name == member) return &m;
    return nullptr;
}

void ClassRegistry::Add(ExportedClass cls) { ClassList().push_back(std::move(cls)); }
void ClassRegistry::Add(ExportedEnum e) { EnumList().push_back(std::move(e)); }
const std::vector<ExportedClass>& ClassRegistry::Classes() { return ClassList(); }
const std::vector<ExportedEnum>& ClassRegistry::Enums() { return EnumList(); }

const ExportedClass* ClassRegistry::Find(const std::string& name) {
    for (const auto& c : ClassList())
        if (c.name == name) return &c;
    return nullptr;
}

const ExportedClass* ClassRegistry::Find(const TypeInfo& type) {
    for (const auto& c : ClassList())
        if (c.type == &type) return &c;
    return nullptr;
}

} // namespace Engine::Lua
