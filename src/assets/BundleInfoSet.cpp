/*
 * Converts the packaged bundle list between JSON text and BundleInfoSet. Reading is strict about
 * shape and number range: each rejected input ends in an Engine::FormatException, with the JSON
 * library's own type errors translated on the way out. Writing uses an ordered document, so the
 * output keeps a fixed key order.
 */
#include "assets/BundleInfoSet.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "engine/base/Exceptions.h"

namespace Corvane::Service {

namespace {

// An entry's "ResType": a whole number of 32 bits (1.0 and a boolean read as before); 0 when
// the key is missing. Any other number is refused rather than converted out of its range.
ResType ReadResType(const nlohmann::json& entry) {
    auto it = entry.find("ResType");
    if (it == entry.end()) return ResType::InApp;
    // A double holds each 32-bit integer exactly, so these bounds serve the floating-point test
    // below without rounding.
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    auto bad = [&] {
        return Engine::FormatException("a BundleInfoList entry's ResType is not a 32-bit whole number: " + it->dump());
    };
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. The test comes before the cast because converting an out-of-range double to an
        // integer is undefined; 2.5 fails on trunc.
        if (!(d >= lo && d <= hi) || d != std::trunc(d)) throw bad();
        return static_cast<ResType>(static_cast<std::int32_t>(d));
    }
    // Unsigned must be tested first, since is_number_integer() is true for unsigned values as
    // well. 3000000000 is stored unsigned and is refused here instead of wrapping to a negative
    // number.
    if (it->is_number_unsigned()) {
        if (it->get<std::uint64_t>() > static_cast<std::uint64_t>(hi)) throw bad();
    } else if (it->is_number_integer()) {
        const std::int64_t v = it->get<std::int64_t>();
        if (v < static_cast<std::int64_t>(lo) || v > static_cast<std::int64_t>(hi)) throw bad();
    }
    return static_cast<ResType>(it->get<std::int32_t>());  // a wrong kind throws here
}

} // namespace

BundleInfoSet BundleInfoSet::FromJson(std::string_view text) {
    // With exceptions switched off, a syntax error yields a discarded value, which the next line
    // tests.
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw Engine::FormatException("the bundle list is not a JSON object");
    BundleInfoSet set;
    auto list = j.find("BundleInfoList");
    // A missing or null list counts as an empty set, not as an error.
    if (list == j.end() || list->is_null()) return set;
    if (!list->is_array()) throw Engine::FormatException("BundleInfoList is not an array");
    try {
        for (const auto& e : *list) {
            if (!e.is_object()) throw Engine::FormatException("a BundleInfoList entry is not an object");
            BunldeInfoItem item;
            // value() uses the default only for a missing key; a key present with another type,
            // null included, throws and reaches the catch below.
            item.BundleName = e.value("BundleName", std::string());
            item.HashCode = e.value("HashCode", std::string());
            item.InVersion = e.value("InVersion", std::string());
            item.ResType = ReadResType(e);
            set.BundleInfoList.push_back(std::move(item));
        }
    } catch (const nlohmann::json::exception& e) {
        throw Engine::FormatException(std::string("a BundleInfoList entry has a value of the wrong type: ") + e.what());
    }
    return set;
}

std::string BundleInfoSet::ToJson() const {
    // ordered_json keeps insertion order, whereas plain json would sort the keys by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const BunldeInfoItem& item : BundleInfoList) {
        nlohmann::ordered_json e = nlohmann::ordered_json::object();
        e["BundleName"] = item.BundleName;
        e["HashCode"] = item.HashCode;
        e["InVersion"] = item.InVersion;
        e["ResType"] = static_cast<std::int32_t>(item.ResType);
        list.push_back(std::move(e));
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["BundleInfoList"] = std::move(list);
    return doc.dump(2) + "\n";
}

} // namespace Corvane::Service
