#include "pools/PoolOptions.h"

#include <algorithm>
#include <cstdio>

#include "engine/log/Debug.h"
#include "engine/object/GameObject.h"
#include "engine/object/Instantiate.h"

namespace Corvane::Service::Pools {

namespace {

// Copy numbers are written with at least three digits: 001, 002, ..., 999, 1000.
std::string CopyNumber(std::int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", static_cast<int>(n));
    return buf;
}

void EraseFirst(std::vector<PoolOptions::Instance>& list, const PoolOptions::Instance& instance) {
    auto it = std::find(list.begin(), list.end(), instance);
    if (it != list.end()) list.erase(it);
}

} // namespace

PoolOptions::Instance PoolOptions::MakeCopy(const Instance& template_, const Engine::Vector3& position,
                                            const Engine::Quaternion& rotation, Engine::Transform* parent) {
    Instance copy = Engine::Instantiate(template_, parent);
    copy->set_name(copy->name() + CopyNumber(index + 1));
    ++index;
    copy->transform()->set_position(position);
    copy->transform()->set_rotation(rotation);
    return copy;
}

PoolOptions::Instance PoolOptions::PreLoad(const Instance& template_, const Engine::Vector3& position,
                                           const Engine::Quaternion& rotation, Engine::Transform* parent) {
    if (Engine::IsNull(template_)) {
        Engine::Debug::LogWarning("Prefab in pool empty! Please check references.");
        return nullptr;
    }
    Instance copy = MakeCopy(template_, position, rotation, parent);
    copy->SetActive(false);
    inactive.push_back(copy);
    return copy;
}

PoolOptions::Instance PoolOptions::Activate(const Engine::Vector3& position, const Engine::Quaternion& rotation,
                                            Engine::Transform* parent) {
    // Put-aside copies destroyed by others can never be reused: drop them, so that they neither
    // block the reuse of the live ones behind them nor count as ready copies.
    std::erase_if(inactive, [](const Instance& i) { return Engine::IsNull(i); });

    Instance instance;
    if (!inactive.empty()) {
        instance = inactive.front();
        inactive.erase(inactive.begin());
    } else {
        // The cap limits only the making of new copies; reuse is always allowed.
        if (limit && static_cast<std::int32_t>(active.size()) >= maxCount) return nullptr;
        if (Engine::IsNull(prefab)) {
            Engine::Debug::LogWarning("Prefab in pool empty! Please check references.");
            return nullptr;
        }
        instance = MakeCopy(prefab, position, rotation, parent);
    }
    instance->transform()->set_position(position);
    instance->transform()->set_rotation(rotation);
    active.push_back(instance);
    // Activation hooks and "OnSpawn" receivers may spawn into the same pool, which can move this
    // record in memory: nothing below touches it.
    instance->SetActive(true);
    instance->BroadcastMessage("OnSpawn");
    return instance;
}

void PoolOptions::Deactivate(const Instance& instance) {
    Instance keep = instance;  // the argument may be an element of `active`
    EraseFirst(active, keep);
    inactive.push_back(keep);
    // Sent while the instance is still active, so that its receivers get it. As in Activate,
    // this record is not touched after the message.
    keep->BroadcastMessage("OnDespawn");
    keep->SetActive(false);
}

void PoolOptions::ClearUpUnused(bool limitToPreLoad) {
    std::size_t keep = limitToPreLoad ? static_cast<std::size_t>(std::max<std::int32_t>(preLoad, 0)) : 0;
    while (inactive.size() > keep) {
        Instance last = inactive.back();
        inactive.pop_back();
        Engine::Object::Destroy(last);
    }
}

void PoolOptions::DestroyCount(std::int32_t count) {
    if (static_cast<std::int64_t>(inactive.size()) < count) {
        Engine::Debug::LogWarning("Destroy Count value: " + std::to_string(count) +
                                  " is greater than inactive Count: " + std::to_string(inactive.size()) +
                                  ". Destroying all available inactive objects of type: " +
                                  (Engine::IsNull(prefab) ? std::string("null") : prefab->name()) +
                                  ". Use ClearUpUnused(false) instead to achieve the same.");
        ClearUpUnused(false);
        return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        Instance last = inactive.back();
        inactive.pop_back();
        Engine::Object::Destroy(last);
    }
}

void PoolOptions::ClearUp() {
    active.clear();
    inactive.clear();
    prefab = nullptr;
}

} // namespace Corvane::Service::Pools
