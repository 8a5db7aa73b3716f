#pragma once
// Base of every host object: scene objects, components and assets.
// Destroy marks an object destroyed and detaches it; references then read it as null.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/Ref.h"

namespace Engine {

class TypeInfo;

// How an object shows in tools (the scene hierarchy of an inspector, saved scenes).
enum class HideFlags : unsigned { None = 0, HideInHierarchy = 1, DontSave = 2 };

class Object : public std::enable_shared_from_this<Object> {
public:
    using BaseType = void;
    Object();
    explicit Object(std::string name);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    static const TypeInfo& StaticType();
    virtual const TypeInfo& GetTypeInfo() const;

    virtual const std::string& name() const { return m_name; }
    virtual void set_name(std::string name) { m_name = std::move(name); }

    std::int64_t GetInstanceID() const { return m_instanceId; }
    HideFlags hideFlags() const { return m_hideFlags; }
    void set_hideFlags(HideFlags flags) { m_hideFlags = flags; }
    bool IsDestroyed() const { return m_destroyed; }

    virtual std::string ToString() const;

    // Destroys at the end of the current frame, or after `delay` seconds of game time.
    static void Destroy(const Ref<Object>& obj, float delay = 0.0f);
    // Destroys at once. The memory of the object stays valid until the end of the frame.
    static void DestroyImmediate(const Ref<Object>& obj);
    // Keeps a root scene object (or a component's object) across single scene loads.
    static void DontDestroyOnLoad(const Ref<Object>& obj);

    template <class T>
    Ref<T> SelfRef() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

protected:
    // Called once by DestroyImmediate; subclasses detach themselves here.
    virtual void OnDestroyObject() {}
    // False refuses a destroy (with an error logged by the subclass).
    virtual bool CanBeDestroyed() const { return true; }
    void MarkDestroyed() { m_destroyed = true; }

private:
    friend class Runtime;
    std::string m_name;
    std::int64_t m_instanceId;
    HideFlags m_hideFlags = HideFlags::None;
    bool m_destroyed = false;
    bool m_destroyQueued = false;
};

inline bool IsNull(const Object* o) { return o == nullptr || o->IsDestroyed(); }
template <class T>
bool IsNull(const Ref<T>& r) {
    return IsNull(static_cast<const Object*>(r.get()));
}
template <class T>
bool IsNull(const WeakRef<T>& r) {
    return IsNull(r.lock());
}

// Creates a host object (never constructed on the stack).
template <class T, class... A>
Ref<T> New(A&&... args) {
    return std::make_shared<T>(std::forward<A>(args)...);
}

} // namespace Engine

// Declares a described host type: put in the public part of the class.
#define CORVANE_OBJECT(Type, Base)                                         \
public:                                                                    \
    using BaseType = Base;                                                 \
    static const ::Engine::TypeInfo& StaticType();                         \
    const ::Engine::TypeInfo& GetTypeInfo() const override { return StaticType(); }
