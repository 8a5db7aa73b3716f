/*
 * Replaces the global allocation operators so that a test can count the heap allocations of its
 * own thread. A counter points a thread-local slot at its count, operator new adds to it through
 * that slot, and the destructor gives the slot back to the enclosing counter.
 */
#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace CorvaneTest {
namespace {
thread_local AllocationCounter* t_counter = nullptr;
thread_local std::size_t* t_count = nullptr;
} // namespace

// The enclosing counter is saved before the slot is overwritten. Counters therefore nest, and must
// end in reverse order on the thread that made them.
AllocationCounter::AllocationCounter() : m_outer(t_counter) {
    t_counter = this;
    t_count = &m_count;
}

AllocationCounter::~AllocationCounter() {
    t_counter = m_outer;
    // What the inner counter counted is not added to the outer one.
    t_count = m_outer ? &m_outer->m_count : nullptr;
}

} // namespace CorvaneTest

namespace {
void Count() {
    if (CorvaneTest::t_count) ++*CorvaneTest::t_count;
}
void* Allocate(std::size_t size) {
    Count();
    // malloc(0) may return null, which would look like a failure here, so at least one byte is
    // requested.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Count();
    std::size_t a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: size 20 with alignment
    // 16 gives 35 / 16 * 16 = 32. Size 0 gives 0 and is replaced by one full alignment unit below.
    std::size_t rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc(a, rounded ? rounded : a)) return p;
    throw std::bad_alloc();
}
} // namespace

// Every operator new of the test binary goes through here; counting is off unless a counter
// lives on the allocating thread.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        // The nothrow forms share the throwing path and turn its exception into null.
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
// Both malloc and aligned_alloc memory may go to free, so all the delete forms can do the same.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
