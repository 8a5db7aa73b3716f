#include "schedule/ScheduleService.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "schedule/HighTickSchedule.h"
#include "schedule/TickSchedule.h"
#include "schedule/TimeSchedule.h"

namespace Corvane::Service {

using Schedules::Schedule;
using Schedules::ScheduleState;

namespace {

struct ServiceState {
    bool active = false;
    std::int32_t sid = 0;
    bool exists = false;  // between Init and Dispose
    std::vector<Engine::Ref<Schedule>> list;
    std::unordered_map<std::type_index, std::vector<Engine::Ref<Schedule>>> pool;
    bool updating = false;
    std::uint64_t generation = 0;  // changes when the list is dropped
    // A list dropped while a pass runs stays alive until that pass has returned.
    std::vector<Engine::Ref<Schedule>> retired;

    void DropList() {
        ++generation;
        if (updating) {
            for (auto& sch : list) retired.push_back(std::move(sch));
        }
        list.clear();
    }
};

ServiceState& S() {
    static ServiceState s;
    return s;
}

template <class Fn>
void ForId(std::int32_t id, Fn&& fn) {
    ServiceState& s = S();
    if (id <= 0 || !s.exists) return;
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        Schedule* sch = s.list[i].get();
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
    // The length is read at every step: an operation may create schedules.
    for (std::size_t i = 0; i < s.list.size(); ++i) {
        Engine::Ref<Schedule> sch = s.list[i];
        if (sch && !sch->host.IsEmpty() && sch->host == host) fn(*sch);
        if (!s.exists) return;
    }
}

} // namespace

bool ScheduleService::active() { return S().active; }
void ScheduleService::set_active(bool value) { S().active = value; }

void ScheduleService::Init() {
    ServiceState& s = S();
    s.active = false;
    s.DropList();
    s.pool.clear();
    s.sid = 0;
    s.exists = true;
    s.active = true;
}

void ScheduleService::Dispose() {
    ServiceState& s = S();
    if (!s.exists) return;
    for (std::size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i]) s.list[i]->Dispose();
    s.DropList();
    s.pool.clear();
    s.exists = false;
}

void ScheduleService::Update() {
    ServiceState& s = S();
    if (!s.active || !s.exists || s.updating) return;
    s.updating = true;
    const std::uint64_t generation = s.generation;
    // Kept schedules are packed to the front as the pass goes: [0, write) kept, [write, read)
    // vacated, [read, end) not visited yet. The gap is closed when the pass ends, also when a
    // callback throws, so the order of the list never changes.
    std::size_t write = 0, read = 0;
    struct Close {
        ServiceState& s;
        std::uint64_t generation;
        std::size_t& write;
        std::size_t& read;
        ~Close() {
            s.updating = false;
            s.retired.clear();
            if (s.generation != generation) return;
            if (write != read)
                s.list.erase(s.list.begin() + static_cast<std::ptrdiff_t>(write),
                             s.list.begin() + static_cast<std::ptrdiff_t>(read));
        }
    } close{s, generation, write, read};

    while (read < s.list.size()) {
        Schedule* sch = s.list[read].get();
        ScheduleState state = sch->Update();
        if (s.generation != generation) return;  // disposed or re-initialised by a callback
        if (state == ScheduleState::Disposed) {
            s.pool[typeid(*sch)].push_back(std::move(s.list[read]));
        } else if (write != read) {
            s.list[write] = std::move(s.list[read]);
        }
        if (state != ScheduleState::Disposed) ++write;
        ++read;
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
    sch->InternalInit(GetSid());
    Schedule* raw = sch.get();
    s.list.push_back(std::move(sch));
    return raw;
}

std::int32_t ScheduleService::GetSid() { return ++S().sid; }

void ScheduleService::Start(std::int32_t id) { ForId(id, [](Schedule& s) { s.Start(); }); }
void ScheduleService::Suspend(std::int32_t id) { ForId(id, [](Schedule& s) { s.Suspend(); }); }
void ScheduleService::Resume(std::int32_t id) { ForId(id, [](Schedule& s) { s.Resume(); }); }
void ScheduleService::Complete(std::int32_t id) { ForId(id, [](Schedule& s) { s.Complete(); }); }
void ScheduleService::Abort(std::int32_t id) { ForId(id, [](Schedule& s) { s.Abort(); }); }
void ScheduleService::Reset(std::int32_t id) { ForId(id, [](Schedule& s) { s.Reset(); }); }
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

std::int32_t ScheduleService::Time(const Engine::Variant& host, float interval, bool ignoreTimeScale,
                                   Schedules::ScheduleCallback schedule) {
    return Schedules::TimeSchedule::Start(host, interval, ignoreTimeScale, std::move(schedule));
}

std::int32_t ScheduleService::Loop(const Engine::Variant& host, float interval, std::int32_t count,
                                   bool doImmediately, bool ignoreTimeScale, Schedules::ScheduleCallback schedule) {
    return Schedules::TickSchedule::Start(host, interval, count, doImmediately, ignoreTimeScale, std::move(schedule));
}

std::size_t ScheduleService::liveCount() {
    std::size_t n = 0;
    for (const auto& sch : S().list)
        if (sch) ++n;
    return n;
}

std::size_t ScheduleService::pooledCount() {
    std::size_t n = 0;
    for (const auto& [_, stack] : S().pool) n += stack.size();
    return n;
}

Schedule* ScheduleService::Find(std::int32_t id) {
    Schedule* found = nullptr;
    ForId(id, [&](Schedule& s) { found = &s; });
    return found;
}

template <class R>
void ScheduleService::Describe(R& r) {
    r.property("active", &ScheduleService::active);
    r.method("set_active", &ScheduleService::set_active);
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

} // namespace Corvane::Service
