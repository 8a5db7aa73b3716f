/*
 * Keeps timers in one list in creation order and runs the due ones in each Update pass. Create
 * takes a schedule from the pool of its kind, or makes one, appends it and gives it a new id; a
 * kind then reports its next wake time through SetWake, and the pass skips the entry until then. A
 * schedule that comes back Disposed moves to its pool and leaves a null place in the list. The
 * operations by id or owner walk the same list. Init must come before Create, and a changed
 * generation tells a running loop that its list is gone.
 */
#include "schedule/ScheduleService.h"

#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/runtime/Time.h"
#include "schedule/HighTickSchedule.h"
#include "schedule/TickSchedule.h"
#include "schedule/TimeSchedule.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane::Service {

using Schedules::Schedule;
using Schedules::ScheduleState;

namespace {

// One live schedule in the list, with the wake time the pass checks before touching it.
struct Entry {
    Engine::Ref<Schedule> schedule;  // null: removed, its place is closed up later
    // A time on the clock named below: at 12.5, the pass skips the entry while that clock reads
    // less than 12.5.
    float wake;
    Schedules::WakeClock clock;
};

// Two rules tie the fields together: a listed schedule's listSlot is its index in list, and
// removed equals the number of null entries. Code that moves or clears an entry must keep both.
struct ServiceState {
    bool active = false;
    std::int32_t sid = 0;
    bool exists = false;  // between Init and Dispose
    std::vector<Entry> list;
    std::size_t removed = 0;  // null entries in the list
    // Keyed by the concrete type, so what Acquire pops for T can be cast to T in Create.
    std::unordered_map<std::type_index, std::vector<Engine::Ref<Schedule>>> pool;
    bool updating = false;
    std::uint64_t generation = 1;  // changes when the list is dropped
    // A list dropped while a pass runs stays alive until that pass has returned.
    std::vector<Engine::Ref<Schedule>> retired;

    // A callback may drop the list while its own schedule's Update is still on the stack, so
    // during a pass the references move to retired instead of being released. The new generation
    // ends that pass and makes SetWake ignore the old schedules.
    void DropList() {
        ++generation;
        for (auto& e : list) {
            if (!e.schedule) continue;
            // As a size_t, -1 is the largest value, which SetWake rejects as out of range.
            e.schedule->listSlot = static_cast<std::size_t>(-1);
            if (updating) retired.push_back(std::move(e.schedule));
        }
        list.clear();
        removed = 0;
    }

    // Closes the places of removed schedules, keeping the order. Done once they are a quarter
    // of the list, so a removal costs a constant amount on average.
    void CloseUp(bool force) {
        // With 9 entries and 2 removed, 8 < 9 holds and the list stays as it is; with 8 entries, 8
        // < 8 fails and the places are closed.
        if (removed == 0 || (!force && removed * 4 < list.size())) return;
        std::size_t write = 0;
        for (std::size_t read = 0; read < list.size(); ++read) {
            if (!list[read].schedule) continue;
            if (write != read) {
                list[write] = std::move(list[read]);
                // SetWake finds the entry by this index, so it has to follow the move.
                list[write].schedule->listSlot = write;
            }
            ++write;
        }
        list.resize(write);
        removed = 0;
    }
};

ServiceState& S() {
    static ServiceState s;
    return s;
}

// Walks from the front past null places and returns straight after fn, so the loop reads nothing
// from a list that fn may have changed.
template <class Fn>
void ForId(std::int32_t id, Fn&& fn) {
    ServiceState& s = S();
    if (id <= 0 || !s.exists) return;
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        Schedule* sch = s.list[i].schedule.get();
        if (sch && sch->sid() == id) {
            fn(*sch);
            return;
        }
    }
}

template <class Fn>
void ForHost(const Engine::Variant& host, Fn&& fn) {
    ServiceState& s = S();
    if (host.IsEmpty() || !s.exists) return;
    const std::uint64_t generation = s.generation;
    // The length is read at every step: an operation may create schedules.
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        // A reference of its own, because fn may drop the list and the schedule must outlive the
        // call.
        Engine::Ref<Schedule> sch = s.list[i].schedule;
        if (sch && !sch->host.IsEmpty() && sch->host == host) fn(*sch);
        if (s.generation != generation) return;
    }
}

} // namespace

bool ScheduleService::active() { return S().active; }
// Stops or restarts the pass only; creation and the operations by id or owner test exists instead.
void ScheduleService::set_active(bool value) { S().active = value; }

// Can be called again, even from a callback: DropList changes the generation, so a running pass
// returns once that callback does.
void ScheduleService::Init() {
    ServiceState& s = S();
    s.active = false;
    s.DropList();
    s.pool.clear();
    s.sid = 0;
    s.exists = true;
    s.active = true;
}

// A second call returns at once. Schedules are disposed while still listed, by index and with the
// length read at each step, so the walk also reaches one appended on the way.
void ScheduleService::Dispose() {
    ServiceState& s = S();
    if (!s.exists) return;
    for (std::size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i].schedule) s.list[i].schedule->Dispose();
    s.DropList();
    s.pool.clear();
    s.exists = false;
}

void ScheduleService::SetWake(Schedule& schedule, float time, Schedules::WakeClock clock) {
    ServiceState& s = S();
    // A schedule from a dropped list fails the generation test and a pooled one fails the slot
    // test, so neither can overwrite the entry of another schedule.
    if (schedule.listGeneration != s.generation || schedule.listSlot >= s.list.size()) return;
    Entry& e = s.list[schedule.listSlot];
    e.wake = time;
    e.clock = clock;
}

void ScheduleService::Update() {
    ServiceState& s = S();
    if (!s.active || !s.exists || s.updating) return;
    s.updating = true;
    const std::uint64_t generation = s.generation;
    // Runs on every way out of the pass, a throwing callback included; otherwise updating would
    // stay true and block all later passes. Places are closed here and not in the loop, where
    // moving entries would shift the indices still to be visited.
    struct Close {
        ServiceState& s;
        std::uint64_t generation;
        ~Close() {
            s.updating = false;
            s.retired.clear();
            if (s.generation == generation) s.CloseUp(false);
        }
    } close{s, generation};

    // Wake times are compared with the clocks read once for the pass; a schedule's own Update
    // reads its clock again when it runs.
    const float scaledNow = Engine::Time::time();
    const float realNow = Engine::Time::realtimeSinceStartup();
    // The length is read at each step, so a schedule appended by a callback is reached in this
    // same pass. If it is a 2 second timer started at 10, its wake time of 12 makes the pass skip
    // it.
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        const Entry& e = s.list[i];
        if (!e.schedule) continue;
        if ((e.clock == Schedules::WakeClock::Scaled ? scaledNow : realNow) < e.wake) continue;
        Schedule* sch = e.schedule.get();
        // An append can reallocate the list, so e must not be used after this call; the code below
        // indexes the list again.
        ScheduleState state = sch->Update();  // may append to the list
        if (s.generation != generation) return;  // disposed or re-initialised by a callback
        if (state == ScheduleState::Disposed) {
            sch->listSlot = static_cast<std::size_t>(-1);
            // The dynamic type gives the same key that Create passes to Acquire. Moving the
            // reference out leaves the null place that removed counts.
            s.pool[typeid(*sch)].push_back(std::move(s.list[i].schedule));
            ++s.removed;
        }
    }
}

Schedule* ScheduleService::Acquire(std::type_index kind, Engine::Ref<Schedule> (*make)()) {
    ServiceState& s = S();
    if (!s.exists) throw Engine::InvalidOperationException("ScheduleService is not initialised; call Init first");
    Engine::Ref<Schedule> sch;
    auto& stack = s.pool[kind];
    if (!stack.empty()) {
        sch = std::move(stack.back());
        stack.pop_back();
    } else {
        sch = make();
    }
    Schedule* raw = sch.get();
    raw->listSlot = s.list.size();
    raw->listGeneration = s.generation;
    // Minus infinity is due on either clock, so the pass visits the schedule unless its kind has
    // set another wake time by then.
    s.list.push_back(Entry{std::move(sch), -std::numeric_limits<float>::infinity(), Schedules::WakeClock::Scaled});
    raw->InternalInit(GetSid());
    return raw;
}

// Counts up before returning, so the first id after Init is 1, and ForId can treat 0 and below as
// no id.
std::int32_t ScheduleService::GetSid() { return ++S().sid; }

void ScheduleService::Start(std::int32_t id) { ForId(id, [](Schedule& s) { s.Start(); }); }
void ScheduleService::Suspend(std::int32_t id) { ForId(id, [](Schedule& s) { s.Suspend(); }); }
void ScheduleService::Resume(std::int32_t id) { ForId(id, [](Schedule& s) { s.Resume(); }); }
void ScheduleService::Complete(std::int32_t id) { ForId(id, [](Schedule& s) { s.Complete(); }); }
void ScheduleService::Abort(std::int32_t id) { ForId(id, [](Schedule& s) { s.Abort(); }); }
void ScheduleService::Reset(std::int32_t id) { ForId(id, [](Schedule& s) { s.Reset(); }); }
// Reset comes first because a timer's Start acts only in the Unstarted state. For a TickSchedule
// Reset throws, so Start is not reached and the exception leaves this call.
void ScheduleService::Restart(std::int32_t id) {
    ForId(id, [](Schedule& s) {
        s.Reset();
        s.Start();
    });
}

void ScheduleService::Start(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Start(); }); }
void ScheduleService::Suspend(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Suspend(); }); }
void ScheduleService::Resume(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Resume(); }); }
void ScheduleService::Complete(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Complete(); }); }
void ScheduleService::Abort(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Abort(); }); }
void ScheduleService::Reset(const Engine::Variant& host) { ForHost(host, [](Schedule& s) { s.Reset(); }); }

// Throws before Init, since creation goes through Acquire. The returned id is what the operations
// by id take.
std::int32_t ScheduleService::Time(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                                   Schedules::ScheduleCallback schedule) {
    return Schedules::TimeSchedule::Start(host, interval, ignoreTimeScale, std::move(schedule));
}

std::int32_t ScheduleService::Loop(const Engine::Variant& host, float interval, std::int32_t count,
                                   bool doImmediately, bool ignoreTimeScale, Schedules::ScheduleCallback schedule) {
    return Schedules::TickSchedule::Start(host, interval, count, doImmediately, ignoreTimeScale, std::move(schedule));
}

// Null places are still in the list: 10 entries with 2 removed give 8.
std::size_t ScheduleService::liveCount() { return S().list.size() - S().removed; }

std::size_t ScheduleService::pooledCount() {
    std::size_t n = 0;
    for (const auto& [_, stack] : S().pool) n += stack.size();
    return n;
}

// The pointer does not own the schedule. After the timer ends, the same object can be handed out
// again under a new id, so hold on to the id rather than the pointer.
Schedule* ScheduleService::Find(std::int32_t id) {
    Schedule* found = nullptr;
    ForId(id, [&](Schedule& s) { found = &s; });
    return found;
}

// The casts choose between the overloads by id and by owner, which are registered under the same
// name.
template <class R>
void ScheduleService::Describe(R& r) {
    r.property("active", &ScheduleService::active, &ScheduleService::set_active);
    // All state is static, so the service's name is too.
    r.property("servicename", +[] { return std::string("ScheduleService"); });
    r.method("Init", &ScheduleService::Init);
    r.method("Dispose", static_cast<void (*)()>(&ScheduleService::Dispose));
    r.method("Update", static_cast<void (*)()>(&ScheduleService::Update));
    r.method("Start", static_cast<void (*)(std::int32_t)>(&ScheduleService::Start));
    r.method("Start", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Start));
    r.method("Suspend", static_cast<void (*)(std::int32_t)>(&ScheduleService::Suspend));
    r.method("Suspend", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Suspend));
    r.method("Resume", static_cast<void (*)(std::int32_t)>(&ScheduleService::Resume));
    r.method("Resume", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Resume));
    r.method("Complete", static_cast<void (*)(std::int32_t)>(&ScheduleService::Complete));
    r.method("Complete", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Complete));
    r.method("Abort", static_cast<void (*)(std::int32_t)>(&ScheduleService::Abort));
    r.method("Abort", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Abort));
    r.method("Reset", static_cast<void (*)(std::int32_t)>(&ScheduleService::Reset));
    r.method("Reset", static_cast<void (*)(const Engine::Variant&)>(&ScheduleService::Reset));
    r.method("Restart", &ScheduleService::Restart);
    r.method("GetSid", &ScheduleService::GetSid);
    r.method("Time", &ScheduleService::Time);
    r.method("Loop", &ScheduleService::Loop);
}
CORVANE_DEFINE_TYPE(ScheduleService, "ScheduleService")
CORVANE_LUA_EXPORT(ScheduleService)

} // namespace Corvane::Service
