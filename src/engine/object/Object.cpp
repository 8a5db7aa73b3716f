/*
 * Gives every object its instance id and runs destruction. Destroy hands the object to the
 * runtime's queue, while DestroyImmediate does the work on the spot: type-specific teardown, then
 * the destroyed mark, then clearing of reference fields.
 */
#include "engine/object/Object.h"

#include <atomic>

#include "engine/base/Exceptions.h"
#include "engine/object/Component.h"
#include "engine/object/GameObject.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/reflect/TypeInfo.h"
#include "engine/runtime/Runtime.h"
#include "engine/scenes/SceneManager.h"

namespace Engine {

namespace {
// Ids start at 1. Relaxed order is enough because they only have to be distinct, even across
// threads.
std::atomic<std::int64_t> g_nextInstanceId{1};
}

const TypeInfo& Object::StaticType() {
    static const TypeInfo& info = BuildType<Object>("Object");
    return info;
}
const TypeInfo& Object::GetTypeInfo() const { return StaticType(); }

Object::Object() : m_instanceId(g_nextInstanceId.fetch_add(1, std::memory_order_relaxed)) {}
Object::Object(std::string name) : Object() { m_name = std::move(name); }
Object::~Object() = default;

std::string Object::ToString() const { return name() + " (" + GetTypeInfo().name() + ")"; }

void Object::Destroy(const Ref<Object>& obj, float delay) {
    if (IsNull(obj) || !obj->CanBeDestroyed()) return;
    Runtime* rt = Runtime::TryCurrent();
    // Without a runtime there is no queue, so the object goes at once and the delay is ignored.
    if (!rt) {
        DestroyImmediate(obj);
        return;
    }
    if (delay <= 0 && obj->m_destroyQueued) return;
    obj->m_destroyQueued = true;
    rt->QueueDestroy(obj, delay > 0 ? delay : 0);
}

void Object::DestroyImmediate(const Ref<Object>& obj) {
    if (IsNull(obj) || !obj->CanBeDestroyed()) return;
    // Keep the memory alive until the end of the frame: the caller may be inside the object.
    if (Runtime* rt = Runtime::TryCurrent()) rt->KeepUntilEndOfFrame(obj);
    // The teardown runs before the mark is set, so its hooks still see a live object.
    obj->OnDestroyObject();
    obj->m_destroyed = true;
    // Objects whose Ref fields name each other would otherwise keep each other in memory.
    for (const MemberInfo* field : obj->GetTypeInfo().AllFields())
        if (field->clearReferences) field->clearReferences(*obj);
}

void Object::DontDestroyOnLoad(const Ref<Object>& obj) {
    if (IsNull(obj)) return;
    GameObject* go = dynamic_cast<GameObject*>(obj.get());
    if (!go)
        if (auto* c = dynamic_cast<Component*>(obj.get())) go = c->gameObject();
    if (!go) return;
    // A component or child stands for its whole tree, because the root is what gets moved.
    Transform* root = go->transform()->root();
    Runtime::Current().scenes().MoveToDontDestroyOnLoad(root->gameObject());
}

} // namespace Engine
