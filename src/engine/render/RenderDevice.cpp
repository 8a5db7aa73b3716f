/*
 * Gives shader property names numbers for the whole process and packs typed values into a
 * Uniform's fixed array. PropertyId and PropertyName share one table behind a mutex. The table
 * only grows, so a number keeps its name and a returned name stays valid after the lock is
 * released.
 */
#include "engine/render/RenderDevice.h"

#include <deque>
#include <mutex>
#include <unordered_map>

#include "engine/base/Exceptions.h"

namespace Engine::Render {

namespace {
struct PropertyTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint32_t> ids;
    std::deque<std::string> names{""};  // index 0 is never handed out
};
// The local static is built on first use, so static initialisers elsewhere can already ask for
// ids.
PropertyTable& Properties() {
    static PropertyTable table;
    return table;
}
}  // namespace

std::uint32_t PropertyId(std::string_view name) {
    PropertyTable& t = Properties();
    std::lock_guard lock(t.mutex);
    auto [it, inserted] = t.ids.try_emplace(std::string(name), 0);
    if (inserted) {
        // The size before the append is the new name's index: the first name gets 1, since slot 0
        // is taken.
        it->second = static_cast<std::uint32_t>(t.names.size());
        t.names.emplace_back(name);
    }
    return it->second;
}

const std::string& PropertyName(std::uint32_t id) {
    PropertyTable& t = Properties();
    std::lock_guard lock(t.mutex);
    if (id == 0 || id >= t.names.size()) throw ArgumentException("no shader property " + std::to_string(id));
    return t.names[id];  // a deque never moves its elements
}

Uniform Uniform::Float(std::uint32_t property, float v) {
    Uniform u;
    u.property = property;
    u.kind = Kind::Float;
    u.value[0] = v;
    return u;
}

Uniform Uniform::Int(std::uint32_t property, int v) {
    Uniform u;
    u.property = property;
    u.kind = Kind::Int;
    // A float holds whole numbers exactly only up to 16777216; beyond that, some ints are rounded.
    u.value[0] = static_cast<float>(v);
    return u;
}

Uniform Uniform::Vec(std::uint32_t property, const Vector4& v) {
    Uniform u;
    u.property = property;
    u.kind = Kind::Vector;
    u.value[0] = v.x;
    u.value[1] = v.y;
    u.value[2] = v.z;
    u.value[3] = v.w;
    return u;
}

Uniform Uniform::Mat(std::uint32_t property, const Matrix4x4& m) {
    Uniform u;
    u.property = property;
    u.kind = Kind::Matrix;
    for (int i = 0; i < 16; ++i) u.value[i] = m.m[static_cast<std::size_t>(i)];
    return u;
}

}  // namespace Engine::Render
