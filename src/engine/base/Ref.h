#pragma once
// Reference types for host objects. A destroyed object stays allocated while referenced,
// but every reference sees it as null (IsNull).
#include <memory>

namespace Engine {

template <class T>
using Ref = std::shared_ptr<T>;
template <class T>
using WeakRef = std::weak_ptr<T>;

} // namespace Engine
