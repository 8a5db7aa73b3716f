/*
 * Hands a text from whichever thread calls Send to the main thread's queue, where the target
 * object is looked up by name.
 */
#include "engine/native/NativeMessages.h"

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/runtime/Runtime.h"

namespace Engine {

void NativeMessages::Send(const std::string& objectName, const std::string& method, const std::string& text) {
    Runtime* runtime = Runtime::TryCurrent();
    if (!runtime) {
        Debug::LogError("SendMessage: no runtime to deliver " + objectName + "." + method);
        return;
    }
    // Captures copies because the caller's strings may be gone when this runs; the lookup waits
    // until then too, so an object created in the meantime is found.
    runtime->mainThread().Post([objectName, method, text] {
        Ref<GameObject> target = GameObject::Find(objectName);
        if (!target) {
            Debug::LogError("SendMessage: object " + objectName + " not found!");
            return;
        }
        target->SendMessage(method, Variant(text));
    });
}

} // namespace Engine
