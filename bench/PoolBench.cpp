// Pool<T>::Get/Release against new/delete of the same small object, and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "pools/ListPool.h"
#include "pools/Pool.h"

namespace {

struct Small {  // 64 bytes
    // The initializer zeroes the words, so each make_unique pays for clearing 64 bytes as well as
    // for the allocation.
    std::int64_t words[8] = {};
};
static_assert(sizeof(Small) == 64);

constexpr int kBurst = 16;  // elements in flight at once, as a frame's temporary objects would be

void BM_PoolGetRelease(benchmark::State& state) {
    Corvane::Pools::Pool<Small> pool;
    // One Get and Release before the loop leaves a returned object with the pool, so the first-use
    // cost stays out of the timing.
    pool.Release(pool.Get());
    for (auto _ : state) {
        auto s = pool.Get();
        // Makes the pointer count as used, so the compiler cannot remove the work around it.
        benchmark::DoNotOptimize(s.get());
        pool.Release(std::move(s));
    }
}
BENCHMARK(BM_PoolGetRelease);

void BM_NewDelete(benchmark::State& state) {
    for (auto _ : state) {
        // The object is freed at the end of each pass, when s goes out of scope, so the delete is
        // timed too.
        auto s = std::make_unique<Small>();
        benchmark::DoNotOptimize(s.get());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NewDelete);

void BM_PoolBurst(benchmark::State& state) {
    Corvane::Pools::Pool<Small> pool;
    std::unique_ptr<Small> held[kBurst];
    // All 16 are taken before any goes back, so the pool has to supply 16 separate objects. Taking
    // and returning them one at a time could reuse a single one.
    for (auto& h : held) h = pool.Get();
    for (auto& h : held) pool.Release(std::move(h));
    for (auto _ : state) {
        for (auto& h : held) {
            h = pool.Get();
            benchmark::DoNotOptimize(h.get());
        }
        for (auto& h : held) pool.Release(std::move(h));
    }
    // Counts elements, so the items rate is per object while the time column covers a whole burst
    // of 16.
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_PoolBurst);

void BM_NewDeleteBurst(benchmark::State& state) {
    std::unique_ptr<Small> held[kBurst];
    for (auto _ : state) {
        for (auto& h : held) {
            h = std::make_unique<Small>();
            benchmark::DoNotOptimize(h.get());
        }
        // Frees the whole burst inside the timed loop, matching the release loop of the pool
        // version.
        for (auto& h : held) h.reset();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_NewDeleteBurst);

// Both ways timed side by side in every iteration; the counters give ns per element and
// new_over_pool, how many times slower new/delete is than the pool.
void BM_PoolVsNewRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    // 256 rounds of 16 put 4,096 elements between two clock readings, so the cost of reading the
    // clock hardly affects the result.
    constexpr int kRounds = 256;
    Corvane::Pools::Pool<Small> pool;
    std::unique_ptr<Small> held[kBurst];
    for (auto& h : held) h = pool.Get();
    for (auto& h : held) pool.Release(std::move(h));
    double poolNs = 0, newNs = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (auto& h : held) {
                h = pool.Get();
                benchmark::DoNotOptimize(h.get());
            }
            for (auto& h : held) pool.Release(std::move(h));
        }
        // One reading ends the pool half and starts the new/delete half.
        auto t1 = Clock::now();
        for (int r = 0; r < kRounds; ++r) {
            for (auto& h : held) {
                h = std::make_unique<Small>();
                benchmark::DoNotOptimize(h.get());
            }
            for (auto& h : held) h.reset();
            benchmark::ClobberMemory();
        }
        auto t2 = Clock::now();
        poolNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        newNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // 100 iterations make 409,600 elements, so a poolNs of 2,048,000 is 5 ns per element. If
    // new/delete takes 20 ns, new_over_pool is 4.
    const double elements = static_cast<double>(state.iterations()) * kRounds * kBurst;
    state.counters["pool_ns"] = poolNs / elements;
    state.counters["new_ns"] = newNs / elements;
    state.counters["new_over_pool"] = poolNs > 0 ? newNs / poolNs : 0;
}
BENCHMARK(BM_PoolVsNewRatio);

// A temporary list per use: the shared list pool against a fresh vector filled the same way.
void BM_ListPoolGetRelease(benchmark::State& state) {
    using Lists = Corvane::Pools::ListPool<const void*>;
    for (auto _ : state) {
        auto list = Lists::Get();
        // The address of state is just a convenient pointer value; nothing reads through it.
        for (int i = 0; i < kBurst; ++i) list->push_back(&state);
        benchmark::DoNotOptimize(list->data());
        Lists::Release(std::move(list));
    }
}
BENCHMARK(BM_ListPoolGetRelease);

void BM_FreshVector(benchmark::State& state) {
    for (auto _ : state) {
        // Starts without capacity in every iteration, so the pushes also pay for regrowth: where
        // capacity doubles, 16 elements take five allocations (1, 2, 4, 8, 16).
        std::vector<const void*> list;
        for (int i = 0; i < kBurst; ++i) list.push_back(&state);
        benchmark::DoNotOptimize(list.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FreshVector);

} // namespace
