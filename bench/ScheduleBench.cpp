// The schedule service's per-frame pass over many live schedules, against the plain loop of
// virtual calls over as many heap objects that it replaces.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/App.h"
#include "engine/runtime/Runtime.h"
#include "schedule/ScheduleService.h"
#include "schedule/TickSchedule.h"

namespace {

// Measures what one pass over 100000 timers costs, once as virtual calls on separately allocated
// objects and once through the schedule service's Update. Both build their timers before the timed
// loop, so only the passes count, and both divide the time by timers × iterations to give
// comparable figures.
constexpr int kSchedules = 100000;

struct Ticker {
    virtual ~Ticker() = default;
    virtual int Update(float now) = 0;
};
struct PlainTimer final : Ticker {
    // Out of reach: now starts at 0 and gains 0.016 a pass, so Update keeps returning 0, the
    // waiting case.
    float next = 1e9f;
    int Update(float now) override { return now >= next ? 1 : 0; }
};

void BM_VirtualCallLoop(benchmark::State& state) {
    std::vector<std::unique_ptr<Ticker>> objects;
    for (int i = 0; i < kSchedules; ++i) objects.push_back(std::make_unique<PlainTimer>());
    float now = 0;
    for (auto _ : state) {
        int fired = 0;
        for (auto& o : objects) fired += o->Update(now);
        // Nothing else reads the sum; without this the compiler could drop the loop being timed.
        benchmark::DoNotOptimize(fired);
        now += 0.016f;
    }
    // Rate plus invert yields seconds per object: 1000 passes in 0.2 s give 0.2 / 1e8 = 2e-9,
    // printed as 2n.
    state.counters["ns_per_object"] =
        benchmark::Counter(static_cast<double>(kSchedules) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VirtualCallLoop)->Unit(benchmark::kMicrosecond);

void BM_ScheduleServiceUpdate(benchmark::State& state) {
    Engine::Runtime runtime({.clock = std::make_shared<Engine::SteppedClock>()});
    Corvane::Service::ScheduleService::Init();
    const bool ticking = state.range(0) != 0;
    for (int i = 0; i < kSchedules; ++i) {
        if (ticking)  // fires every frame
            Corvane::Service::ScheduleService::Loop({}, 0.0f, 0, false, false, nullptr);
        else  // waits: the pass only checks it
            Corvane::Service::ScheduleService::Time({}, 1e9f, false, nullptr);
    }
    for (auto _ : state) Corvane::Service::ScheduleService::Update();
    state.counters["ns_per_schedule"] =
        benchmark::Counter(static_cast<double>(kSchedules) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // The library may call this function several times per argument, each adding 100000 schedules,
    // so the service is shut down here, while runtime still exists.
    Corvane::Service::ScheduleService::Dispose();
}
BENCHMARK(BM_ScheduleServiceUpdate)->Arg(0)->Arg(1)->ArgName("ticking")->Unit(benchmark::kMicrosecond);

} // namespace
