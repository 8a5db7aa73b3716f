/*
 * Keeps the key/value store of the running runtime and converts its strings to the type a caller
 * asks for. Init loads the store from the package and Set creates one if needed; both put it in
 * g_instance, stamped with the runtime's id. Each getter goes through Lookup, which asks Current
 * for the store and Find for the item, and then parses the text anew on each call. The parsers at
 * the top follow the .NET rules and throw FormatException on bad text.
 */
#include "core/Settings.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "engine/base/Ascii.h"
#include "engine/base/Exceptions.h"
#include "engine/reflect/TypeBuilder.h"
#include "engine/resources/Package.h"
#include "engine/runtime/Runtime.h"
#include "lua/bind/ClassBuilder.h"

namespace Corvane {

namespace {

// ---- The store of the running runtime ---------------------------------------------------

// The store belongs to the runtime it was loaded under; a later runtime starts without one.
struct Instance {
    std::uint64_t runtimeId = 0;
    Engine::Ref<Settings> store;

    // False when no runtime is current or when its id differs from the stamp. A store left from an
    // earlier runtime stays referenced but is no longer returned by Current.
    bool BelongsToCurrentRuntime() const {
        Engine::Runtime* rt = Engine::Runtime::TryCurrent();
        return rt && rt->id() == runtimeId;
    }
};
Instance g_instance;

// Id and store are set together, as a store under the wrong id would be invisible to Current.
void KeepForCurrentRuntime(Engine::Ref<Settings> store) {
    g_instance.runtimeId = Engine::Runtime::Current().id();
    g_instance.store = std::move(store);
}

// ---- Number parsing, as the invariant-culture .NET parsers read numbers ------------------

[[noreturn]] void ThrowNotANumber() { throw Engine::FormatException("Input string was not in a correct format."); }

// The range from '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimWhite(std::string_view s) {
    while (!s.empty() && IsWhite(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsWhite(s.back())) s.remove_suffix(1);
    return s;
}

// Removes a leading sign; true when it was "-".
bool TakeSign(std::string_view& s) {
    // Takes one sign at most: "--5" leaves "-5", whose remaining sign the digit checks then
    // reject.
    if (s.empty() || (s.front() != '+' && s.front() != '-')) return false;
    bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
}

int ParseInt(std::string_view text) {
    std::string_view s = TrimWhite(text);
    bool negative = TakeSign(s);
    if (s.empty()) ThrowNotANumber();
    // 2147483648, the magnitude of the smallest int and one more than the largest. Collecting the
    // magnitude in 64 bits leaves room for it.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<int>::max()} + 1;
    std::int64_t magnitude = 0;
    bool overflow = false;
    for (char c : s) {
        if (!IsDigit(c)) ThrowNotANumber();
        // Accumulation stops at the first excess so the 64-bit value cannot overflow, but the scan
        // goes on. "99999999999x" is thus reported as malformed rather than as too large.
        if (!overflow) magnitude = magnitude * 10 + (c - '0');
        overflow = overflow || magnitude > limit;
    }
    // "-2147483648" passes, while "2147483648" without the minus is one too large.
    if (overflow || (!negative && magnitude == limit))
        throw Engine::FormatException("Value was either too large or too small for an Int32.");
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Handles the words for infinity and NaN first, then copies the number into a plain form without
// sign or group separators for from_chars. The scan also tracks the decimal exponent, which later
// tells overflow from underflow.
float ParseFloat(std::string_view text) {
    std::string_view s = TrimWhite(text);
    std::string lowered = Engine::Ascii::ToLower(s);
    // The sign is taken from this lowered view, so s still has its own sign for the numeric path
    // below.
    std::string_view symbol = lowered;
    bool negative = TakeSign(symbol);
    if (symbol == "infinity")
        return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    if (symbol == "nan") return std::numeric_limits<float>::quiet_NaN();

    negative = TakeSign(s);
    // The number in the form from_chars reads: digits, an optional fraction and exponent.
    std::string number;
    std::size_t i = 0;
    int intDigits = 0, fracDigits = 0;
    // Decimal exponent of the first significant digit (for values beyond float's range).
    std::int64_t leadExponent = 0;
    bool significant = false;
    for (; i < s.size(); ++i) {
        if (IsDigit(s[i])) {
            number += s[i];
            ++intDigits;
            // In "1234" the three digits after the 1 raise the exponent to 3. In "0.005" the two
            // zeros and the 5 after the point lower it to -3.
            if (significant) ++leadExponent;
            significant = significant || s[i] != '0';
        } else if (s[i] != ',' || intDigits == 0) {  // group separators only after a digit
            break;
        }
    }
    if (i < s.size() && s[i] == '.') {
        number += '.';
        for (++i; i < s.size() && IsDigit(s[i]); ++i) {
            number += s[i];
            ++fracDigits;
            if (!significant) --leadExponent;
            significant = significant || s[i] != '0';
        }
    }
    // Either side of the point may be empty, so ".5" and "5." are accepted, but "." alone is not.
    if (intDigits + fracDigits == 0) ThrowNotANumber();
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::string_view exponent = s.substr(i + 1);
        bool negativeExponent = TakeSign(exponent);
        std::size_t digits = 0;
        std::int64_t value = 0;
        // The cap keeps the value from overflowing on a long exponent. It affects just
        // leadExponent; from_chars still gets the digits as written.
        for (; digits < exponent.size() && IsDigit(exponent[digits]); ++digits)
            value = std::min<std::int64_t>(value * 10 + (exponent[digits] - '0'), 100000);
        if (digits == 0) ThrowNotANumber();
        number += negativeExponent ? "e-" : "e";
        number += exponent.substr(0, digits);
        leadExponent += negativeExponent ? -value : value;
        // exponent has lost its sign by now, so its start is counted back from the end. For "1e-5"
        // that is 4 - 1 + 1 = 4, the end of the text.
        i = s.size() - exponent.size() + digits;
    }
    if (i != s.size()) ThrowNotANumber();

    float value = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars reports too large and too small with the same code and leaves value unchanged.
    // "1e50" has leadExponent 50 and becomes infinity; "1e-60" has -60 and becomes zero.
    if (ec == std::errc::result_out_of_range)
        value = significant && leadExponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    else if (ec != std::errc() || end != number.data() + number.size())
        ThrowNotANumber();
    return negative ? -value : value;
}

} // namespace

Settings* Settings::Current() { return g_instance.BelongsToCurrentRuntime() ? g_instance.store.get() : nullptr; }

// The pointer leads into m_list, so appending an item may invalidate it.
Settings::Item* Settings::Find(const std::string& key) {
    for (Item& item : m_list)
        if (item.key == key) return &item;
    return nullptr;
}

const Settings::Item* Settings::Lookup(const std::string& key) {
    Settings* store = Current();
    return store ? store->Find(key) : nullptr;
}

void Settings::Init() {
    // The package hands out the same object on every load, so a second Init keeps the
    // changes made so far in this run.
    if (auto loaded = Engine::Resources::Load<Settings>("Settings"))
        KeepForCurrentRuntime(std::move(loaded));
    else
        g_instance = Instance{};
}

int Settings::GetInt(const std::string& key, int defaultValue) {
    const Item* item = Lookup(key);
    // The default stands in for a missing item, not for a bad value: an item with empty text
    // throws.
    return item ? ParseInt(item->value) : defaultValue;
}

float Settings::GetFloat(const std::string& key, float defaultValue) {
    const Item* item = Lookup(key);
    return item ? ParseFloat(item->value) : defaultValue;
}

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
    const Item* item = Lookup(key);
    return item ? item->value : defaultValue;
}

bool Settings::GetBool(const std::string& key, bool defaultValue) {
    const Item* item = Lookup(key);
    if (!item) return defaultValue;
    // The text is not trimmed, so " true" with a leading space reads as false.
    std::string value = Engine::Ascii::ToLower(item->value);
    return value == "1" || value == "true" || value == "yes";
}

void Settings::Set(const std::string& key, const std::string& value) {
    Settings* store = Current();
    if (!store) {
        auto created = Engine::New<Settings>();
        created->set_name("Settings");
        // The raw pointer is taken before the move; g_instance then keeps the object alive.
        store = created.get();
        KeepForCurrentRuntime(std::move(created));
    }
    if (Item* item = store->Find(key))
        item->value = value;
    else
        store->m_list.push_back(Item{key, value});
}

template <class R>
void Settings::Describe(R& r) {
    r.field("m_list", &Settings::m_list);
    r.method("Init", &Settings::Init);
    r.method("GetInt", &Settings::GetInt);
    r.method("GetFloat", &Settings::GetFloat);
    r.method("GetString", &Settings::GetString);
    r.method("GetBool", &Settings::GetBool);
    r.method("Set", &Settings::Set);
}

CORVANE_DEFINE_TYPE(Settings, "Settings")
CORVANE_LUA_EXPORT(Settings)

} // namespace Corvane
