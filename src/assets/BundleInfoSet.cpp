#include "assets/BundleInfoSet.h"

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"

namespace Corvane::Service {

BundleInfoSet BundleInfoSet::FromJson(std::string_view text) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw Engine::FormatException("the bundle list is not a JSON object");
    BundleInfoSet set;
    auto list = j.find("BundleInfoList");
    if (list == j.end() || list->is_null()) return set;
    if (!list->is_array()) throw Engine::FormatException("BundleInfoList is not an array");
    try {
        for (const auto& e : *list) {
            if (!e.is_object()) throw Engine::FormatException("a BundleInfoList entry is not an object");
            BunldeInfoItem item;
            item.BundleName = e.value("BundleName", std::string());
            item.HashCode = e.value("HashCode", std::string());
            item.InVersion = e.value("InVersion", std::string());
            item.ResType = static_cast<ResType>(e.value("ResType", 0));
            set.BundleInfoList.push_back(std::move(item));
        }
    } catch (const nlohmann::json::exception& e) {
        throw Engine::FormatException(std::string("a BundleInfoList entry has a value of the wrong type: ") + e.what());
    }
    return set;
}

} // namespace Corvane::Service
