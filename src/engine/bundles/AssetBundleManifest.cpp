/*
 * Answers dependency and hash queries over a flat list of bundle entries that the type description
 * fills from the "bundles" field. Lookups by name go through a linear, case-sensitive scan that
 * yields null for an unknown name, and the public queries turn that null into an empty list or a
 * default hash.
 */
#include "engine/bundles/AssetBundleManifest.h"

#include <unordered_set>

#include "engine/reflect/TypeBuilder.h"

namespace Engine {

template <class R>
void AssetBundleManifest::Describe(R& r) {
    r.field("bundles", &AssetBundleManifest::m_bundles);
}

CORVANE_DEFINE_TYPE(AssetBundleManifest, "AssetBundleManifest")

const AssetBundleManifest::Entry* AssetBundleManifest::Find(std::string_view bundle) const {
    for (const auto& e : m_bundles)
        if (e.name == bundle) return &e;
    return nullptr;
}

std::vector<std::string> AssetBundleManifest::GetAllAssetBundles() const {
    std::vector<std::string> out;
    out.reserve(m_bundles.size());
    for (const auto& e : m_bundles) out.push_back(e.name);
    return out;
}

std::vector<std::string> AssetBundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? e->dependencies : std::vector<std::string>();
}

std::vector<std::string> AssetBundleManifest::GetAllDependencies(std::string_view bundle) const {
    std::vector<std::string> out;
    // The bundle itself counts as visited, so a cycle back to it neither loops nor lists it.
    std::unordered_set<std::string> seen{std::string(bundle)};
    // Depth first with an explicit stack: a long dependency chain cannot exhaust the call stack.
    struct Frame {
        const Entry* entry;
        std::size_t next;
    };
    std::vector<Frame> stack;
    if (const Entry* root = Find(bundle)) stack.push_back({root, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.entry->dependencies.size()) {
            stack.pop_back();
            continue;
        }
        // The index advances before a child is pushed, so the frame resumes at the following
        // dependency. The push may reallocate the stack and leave top dangling, while dep stays
        // valid because it refers into m_bundles. With a -> [b, c] and b -> [c], the output is b,
        // c.
        const std::string& dep = top.entry->dependencies[top.next++];
        if (!seen.insert(dep).second) continue;
        out.push_back(dep);
        if (const Entry* e = Find(dep)) stack.push_back({e, 0});
    }
    return out;
}

Hash128 AssetBundleManifest::GetAssetBundleHash(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? Hash128::Parse(e->hash) : Hash128();
}

} // namespace Engine
