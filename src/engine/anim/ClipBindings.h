#pragma once
// The members one animation clip drives below one root object, found once and written at each
// sample. Curves whose object, component or member is missing (or cannot be written) are left
// out; when the clip's curves change, or a bound object is gone, the members are found again.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/base/Ref.h"

namespace Engine {

class GameObject;
struct MemberInfo;

class ClipBindings {
public:
    void Bind(const Ref<AnimationClip>& clip, GameObject& root);
    void Clear();
    // Writes every bound member's value at clip time `time`.
    void Apply(float time);

    const Ref<AnimationClip>& clip() const { return m_clip; }
    // How many curves found their member.
    int boundCount() const { return static_cast<int>(m_numbers.size() + m_objects.size()); }

private:
    enum class Kind { Number, Integer, Boolean, Channel };
    // One member of one object; a member driven by several channel curves is written once.
    struct Target {
        WeakRef<Object> object;
        const MemberInfo* member = nullptr;
    };
    struct NumberBinding {
        int target = 0;
        Kind kind = Kind::Number;
        std::string channel;
        AnimationCurve curve;
    };
    struct ObjectBinding {
        int target = 0;
        std::vector<ObjectReferenceKeyframe> keys;  // sorted by time
    };

    int TargetFor(const Ref<Object>& object, const MemberInfo* member);
    bool Stale() const;

    Ref<AnimationClip> m_clip;
    WeakRef<GameObject> m_root;
    std::uint64_t m_version = 0;
    std::vector<Target> m_targets;
    std::vector<NumberBinding> m_numbers;
    std::vector<ObjectBinding> m_objects;
    std::vector<bool> m_failed;  // per target: refused a value once, written no more
};

} // namespace Engine
