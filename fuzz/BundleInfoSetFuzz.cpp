// The package's bundle list, the resource "InAppBundleInfoSet" (BundleInfoSet::FromJson).
//
// The whole input is the resource's text. It either reads or fails with FormatException; a
// list that reads has one item per entry of its "BundleInfoList", and written again the way
// the packer writes it, reads back as the same items.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "assets/BundleInfoSet.h"
#include "engine/base/Exceptions.h"

namespace {

using Corvane::Service::BundleInfoSet;
using Corvane::Service::BunldeInfoItem;

[[noreturn]] void Fail() { __builtin_trap(); }

bool SameItems(const BundleInfoSet& a, const BundleInfoSet& b) {
    if (a.BundleInfoList.size() != b.BundleInfoList.size()) return false;
    for (std::size_t i = 0; i < a.BundleInfoList.size(); ++i) {
        const BunldeInfoItem& x = a.BundleInfoList[i];
        const BunldeInfoItem& y = b.BundleInfoList[i];
        if (x.BundleName != y.BundleName || x.HashCode != y.HashCode || x.InVersion != y.InVersion ||
            x.ResType != y.ResType)
            return false;
    }
    return true;
}

std::string Write(const BundleInfoSet& set) {
    nlohmann::json list = nlohmann::json::array();
    for (const BunldeInfoItem& item : set.BundleInfoList)
        list.push_back({{"BundleName", item.BundleName},
                        {"HashCode", item.HashCode},
                        {"InVersion", item.InVersion},
                        {"ResType", static_cast<std::int32_t>(item.ResType)}});
    return nlohmann::json{{"BundleInfoList", std::move(list)}}.dump(2) + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    BundleInfoSet set;
    try {
        set = BundleInfoSet::FromJson(text);
    } catch (const Engine::FormatException&) {
        return 0;
    }
    // One item per entry (the text is JSON, or it would not have read).
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    const auto list = doc.find("BundleInfoList");
    const std::size_t entries = list == doc.end() || list->is_null() ? 0 : list->size();
    if (set.BundleInfoList.size() != entries) Fail();

    BundleInfoSet again;
    try {
        again = BundleInfoSet::FromJson(Write(set));
    } catch (const Engine::FormatException&) {
        Fail();
    }
    if (!SameItems(set, again)) Fail();
    return 0;
}
