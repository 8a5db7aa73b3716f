#pragma once
// Counts the heap allocations (operator new) made on this thread while a counter lives.
#include <cstddef>

namespace CorvaneTest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    std::size_t count() const { return m_count; }

private:
    std::size_t m_count = 0;
    AllocationCounter* m_outer;
};

} // namespace CorvaneTest
