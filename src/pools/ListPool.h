#pragma once
// One shared pool of lists per element type, for temporary lists in code that runs every frame.
// Lists come back empty and keep their capacity, so a warmed-up Get and Release allocate nothing.
// Not synchronised: use it from one thread.
#include <memory>
#include <vector>

#include "pools/Pool.h"

namespace Corvane::Pools {

template <class T>
class ListPool {
public:
    using List = std::vector<T>;

    ListPool() = delete;

    // An empty list, reused when one was released.
    static std::unique_ptr<List> Get() { return s_ListPool().Get(); }
    // Empties the list and keeps it for reuse.
    static void Release(std::unique_ptr<List> list) { s_ListPool().Release(std::move(list)); }
    // Deletes every kept list.
    static void Dispose() { s_ListPool().Dispose(); }

private:
    static Pool<List>& s_ListPool() {
        static Pool<List> pool(nullptr, nullptr, [](List& list) { list.clear(); });
        return pool;
    }
};

} // namespace Corvane::Pools
