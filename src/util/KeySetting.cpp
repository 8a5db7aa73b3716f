/*
 * Settles a key once at construction, so later changes to the environment go unnoticed, and hands
 * out copies made under the lock.
 */
#include "util/KeySetting.h"

#include <cstdlib>

namespace Corvane {

KeySetting::KeySetting(const char* environmentVariable, const char* builtIn) {
    const char* fromEnvironment = std::getenv(environmentVariable);
    m_key = fromEnvironment && *fromEnvironment ? fromEnvironment : builtIn;
}

std::string KeySetting::Get() {
    std::lock_guard lock(m_mutex);
    return m_key;
}

void KeySetting::Set(std::string key) {
    std::lock_guard lock(m_mutex);
    m_key = std::move(key);
}

} // namespace Corvane
