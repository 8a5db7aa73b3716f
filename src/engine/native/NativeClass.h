#pragma once
// A handle of one native class, made once and kept by its user, through which its static
// methods are called (see NativeCalls).
#include <string>

namespace Engine {

class NativeClass {
public:
    explicit NativeClass(std::string className) : m_className(std::move(className)) {}

    const std::string& className() const { return m_className; }

    std::string CallStatic(const std::string& method) const;
    std::string CallStatic(const std::string& method, const std::string& arg) const;

private:
    std::string m_className;
};

} // namespace Engine
