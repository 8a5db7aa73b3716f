/*
 * Forwards each call to NativeCalls under the stored class name, so lookup, logging and threading
 * follow the rules there.
 */
#include "engine/native/NativeClass.h"

#include "engine/native/NativeCalls.h"

namespace Engine {

std::string NativeClass::CallStatic(const std::string& method) const { return NativeCalls::CallStatic(m_className, method); }

std::string NativeClass::CallStatic(const std::string& method, const std::string& arg) const {
    return NativeCalls::CallStatic(m_className, method, arg);
}

} // namespace Engine
