/*
 * Connects a clip's curves to members of live objects and writes the sampled values into them.
 * Bind resolves each curve's path, component and property to an entry in m_targets, and the number
 * and object bindings refer to those entries by index. Apply first binds again if the clip or a
 * target has changed, then writes plain numbers, then members assembled from channels, then object
 * references. The bindings hold their targets weakly, so they do not keep animated objects alive.
 */
#include "engine/anim/ClipBindings.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/reflect/ValueTraits.h"

namespace Engine {

namespace {

// An empty path means the root itself, and the component name "GameObject" means the object rather
// than one of its components. An unknown path, type or component gives null, which makes Bind skip
// the curve.
Ref<Object> FindTarget(GameObject& root, const std::string& path, const std::string& component) {
    GameObject* go = &root;
    if (!path.empty()) {
        Transform* t = root.transform()->Find(path);
        if (!t) return nullptr;
        go = t->gameObject();
    }
    if (component == "GameObject") return go->SelfRef<Object>();
    const TypeInfo* type = TypeInfo::Find(component);
    return type ? go->GetComponent(*type) : nullptr;
}

// A destroyed object can still be referenced from elsewhere, so a non-null reference alone does
// not prove it usable.
bool Alive(const Ref<Object>& o) { return o && !o->IsDestroyed(); }

} // namespace

// Returns the existing entry for the same object and member, so curves for "position.x" and
// "position.y" share one index. Indices stay valid until Clear, as entries are only appended.
int ClipBindings::TargetFor(const Ref<Object>& object, const MemberInfo* member) {
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        if (m_targets[i].member == member && m_targets[i].object.lock() == object) return static_cast<int>(i);
    m_targets.push_back({object, member});
    return static_cast<int>(m_targets.size() - 1);
}

void ClipBindings::Clear() {
    m_clip = nullptr;
    m_root.reset();
    m_targets.clear();
    m_numbers.clear();
    m_objects.clear();
    // Forgetting the failures gives refused members another try after the next Bind.
    m_failed.clear();
}

void ClipBindings::Bind(const Ref<AnimationClip>& clip, GameObject& root) {
    Clear();
    if (!clip) return;
    m_clip = clip;
    m_root = root.SelfRef<GameObject>();
    m_version = clip->version();

    for (const AnimationCurveBinding& b : clip->curves()) {
        Ref<Object> object = FindTarget(root, b.path, b.component);
        if (!object) continue;
        // Only the first dot splits: "position.x" gives member "position" and channel "x". Without
        // a dot, substr takes the whole property as the member name.
        const std::size_t dot = b.property.find('.');
        const std::string name = b.property.substr(0, dot);
        const MemberInfo* member = object->GetTypeInfo().FindMember(name);
        if (!member) continue;
        NumberBinding n;
        n.curve = b.curve;
        if (dot != std::string::npos) {
            // One field of the member's document form: it must have that field to write.
            if (!member->save || !member->load) continue;
            nlohmann::json form;
            member->save(*object, form);
            n.channel = b.property.substr(dot + 1);
            if (!form.is_object() || !form.contains(n.channel)) continue;
            n.kind = Kind::Channel;
        } else {
            if (!member->set) continue;
            const std::string type = member->typeName();
            if (type == "number")
                n.kind = Kind::Number;
            else if (type == "integer")
                n.kind = Kind::Integer;
            else if (type == "boolean")
                n.kind = Kind::Boolean;
            else
                continue;
        }
        n.target = TargetFor(object, member);
        m_numbers.push_back(std::move(n));
    }

    for (const ObjectReferenceCurveBinding& b : clip->objectCurves()) {
        if (b.keys.empty()) continue;
        Ref<Object> object = FindTarget(root, b.path, b.component);
        if (!object) continue;
        const MemberInfo* member = object->GetTypeInfo().FindMember(b.property);
        if (!member || !member->set) continue;
        ObjectBinding o;
        o.keys = b.keys;
        // The stable sort keeps keys of equal time in their given order, so the last one listed is
        // the one Apply picks.
        std::stable_sort(o.keys.begin(), o.keys.end(),
                         [](const ObjectReferenceKeyframe& x, const ObjectReferenceKeyframe& y) { return x.time < y.time; });
        o.target = TargetFor(object, member);
        m_objects.push_back(std::move(o));
    }
}

// Needs a bound clip, which Apply checks first. Only targets that were found are examined; a curve
// that found nothing waits for the next Bind.
bool ClipBindings::Stale() const {
    if (m_clip->version() != m_version) return true;
    for (const Target& t : m_targets)
        if (!Alive(t.object.lock())) return true;
    return false;
}

void ClipBindings::Apply(float time) {
    if (!m_clip) return;
    if (Stale()) {
        Ref<GameObject> root = m_root.lock();
        if (!Alive(root)) {
            Clear();
            return;
        }
        // The copy matters: Bind takes its clip by reference and starts with Clear, which would
        // null m_clip under it.
        Bind(Ref<AnimationClip>(m_clip), *root);
    }

    // A member that refuses a value (a wrong type, say) is reported once and left alone.
    std::vector<bool>& failed = m_failed;
    // After a fresh Bind the list is empty and gets one false per target; otherwise the size
    // already matches and earlier failures stay marked.
    failed.resize(m_targets.size(), false);
    auto write = [&](int target, auto&& fn) {
        if (failed[static_cast<std::size_t>(target)]) return;
        const Target& t = m_targets[static_cast<std::size_t>(target)];
        Ref<Object> object = t.object.lock();
        // Checked again for each write, because a setter that ran earlier in this pass may have
        // destroyed the object.
        if (!Alive(object)) return;
        try {
            fn(*object, *t.member);
        } catch (const std::exception& e) {
            failed[static_cast<std::size_t>(target)] = true;
            Debug::LogWarning("AnimationClip '" + m_clip->name() + "': cannot write '" + t.member->name + "' of " +
                              object->GetTypeInfo().name() + ": " + e.what());
        }
    };

    // One form per target, null until a channel curve needs it. The first channel saves the whole
    // member, later ones change their own field in the same form, and a single load writes it
    // back. With curves for x and y only, z keeps its current value.
    std::vector<nlohmann::json> forms(m_targets.size());
    for (const NumberBinding& n : m_numbers) {
        const float v = n.curve.Evaluate(time);
        write(n.target, [&](Object& object, const MemberInfo& member) {
            switch (n.kind) {
                case Kind::Number: member.set(&object, Variant(static_cast<double>(v))); break;
                // Rounds to the nearest integer, halves away from zero: 2.5 writes 3 and -2.5
                // writes -3.
                case Kind::Integer: member.set(&object, Variant(static_cast<long long>(std::lround(v)))); break;
                case Kind::Boolean: member.set(&object, Variant(v > 0.5f)); break;
                case Kind::Channel: {
                    nlohmann::json& form = forms[static_cast<std::size_t>(n.target)];
                    if (form.is_null()) member.save(object, form);
                    form[n.channel] = v;
                    break;
                }
            }
        });
    }
    for (std::size_t i = 0; i < forms.size(); ++i) {
        // Still null means no channel curve filled this target, so there is nothing to load.
        if (forms[i].is_null()) continue;
        write(static_cast<int>(i), [&](Object& object, const MemberInfo& member) { member.load(object, forms[i], nullptr); });
    }

    for (const ObjectBinding& o : m_objects) {
        // The key in force: the last one at or before `time` (the first before it starts).
        auto after = std::upper_bound(o.keys.begin(), o.keys.end(), time,
                                      [](float t, const ObjectReferenceKeyframe& k) { return t < k.time; });
        // With keys at 0, 1 and 2, time 1.5 finds the key at 2 and steps back to the one at 1;
        // time 1 gives that same key. Bind drops empty key lists, so front() exists.
        const ObjectReferenceKeyframe& key = after == o.keys.begin() ? o.keys.front() : *(after - 1);
        write(o.target, [&](Object& object, const MemberInfo& member) { member.set(&object, Variant(key.value)); });
    }
}

} // namespace Engine
