/*
 * Turns integers and floats into display text, cuts decimals and draws random chances. Cutting and
 * scaling work on Decimal, a digit string with a power of ten, since scaling a binary float and
 * flooring it can land one step away from the digits shown. Numbers go through DigitsOf, FloorTo
 * and PlainText, with a detour back through ToFloat where a float or its seven-digit text is
 * wanted. The functions keep no state of their own; the random ones draw from Engine::Random.
 */
#include "util/Mathx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/math/Random.h"
#include "engine/reflect/TypeBuilder.h"

namespace Corvane {

namespace {

// A non-negative decimal: digits × 10^exponent, no leading or trailing zeros ("0" for zero).
struct Decimal {
    std::string digits = "0";
    int exponent = 0;

    // Brings the digits into the one form IsZero relies on, without changing the value: "1200"
    // with exponent -2 becomes "12" with exponent 0.
    void Normalize() {
        const auto first = digits.find_first_not_of('0');
        if (first == std::string::npos) {
            digits = "0";
            exponent = 0;
            return;
        }
        digits.erase(0, first);
        while (digits.size() > 1 && digits.back() == '0') {
            digits.pop_back();
            ++exponent;
        }
    }

    bool IsZero() const { return digits == "0"; }
};

// The digits of |value| (finite): the shortest that read back as the same float, or rounded to
// `significant` digits.
Decimal DigitsOf(float value, int significant = 0) {
    char buffer[64];
    const float magnitude = std::fabs(value);
    const auto result = significant > 0
        ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, significant - 1)
        : std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string text(buffer, result.ptr);  // "d.ddde+XX" or "de+XX"
    const auto e = text.find('e');
    Decimal d;
    d.digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.') d.digits.push_back(text[i]);
    // The exponent in the text belongs to the first digit, while Decimal's belongs to the last:
    // 12.5 prints as "1.25e+01", giving digits "125" and exponent 1 - 2 = -1.
    d.exponent = std::atoi(text.c_str() + e + 1) - static_cast<int>(d.digits.size() - 1);
    // A fixed number of digits leaves trailing zeros, as in "5.000000e-01" for 0.5.
    d.Normalize();
    return d;
}

Decimal DigitsOf(std::uint64_t value, int exponent) {
    Decimal d;
    d.digits = std::to_string(value);
    d.exponent = exponent;
    d.Normalize();
    return d;
}

// Places the point by the exponent. Digits "125" give "12500" for exponent 2, "12.5" for -1 and
// "0.00125" for -5, where whole is -2 and two zeros follow the point.
std::string PlainText(const Decimal& d) {
    if (d.IsZero()) return "0";
    if (d.exponent >= 0) return d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    const int whole = static_cast<int>(d.digits.size()) + d.exponent;
    if (whole > 0) return d.digits.substr(0, whole) + "." + d.digits.substr(whole);
    return "0." + std::string(static_cast<std::size_t>(-whole), '0') + d.digits;
}

// Floors the decimal (negative when `negative`) to `bits` decimals, towards minus infinity.
void FloorTo(Decimal& d, int bits, bool negative) {
    bits = std::max(bits, 0);
    // Nothing stands below the last kept place, so the value is already exact.
    if (d.exponent >= -bits) return;
    const std::size_t drop = static_cast<std::size_t>(-bits - d.exponent);
    bool droppedAny;
    // The whole number lies below the last kept place: 0.004 cut to two decimals becomes zero, and
    // -0.004 becomes -0.01 through the step below.
    if (drop >= d.digits.size()) {
        droppedAny = !d.IsZero();
        d.digits = "0";
    } else {
        droppedAny = d.digits.find_first_not_of('0', d.digits.size() - drop) != std::string::npos;
        d.digits.resize(d.digits.size() - drop);
    }
    d.exponent = -bits;
    if (negative && droppedAny) {  // one more unit of the last kept place, away from zero
        // Adding one carries through trailing nines: -1.995 cut to two decimals keeps "199", which
        // becomes "200", so -2. When all kept digits are nines, as in -9.99 cut to one decimal, a
        // new leading 1 gives -10.
        std::size_t i = d.digits.size();
        while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
        if (i == 0)
            d.digits.insert(d.digits.begin(), '1');
        else
            ++d.digits[i - 1];
    }
    d.Normalize();
}

float ToFloat(const Decimal& d, bool negative) {
    const std::string text = PlainText(d);
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return negative ? -value : value;
}

// The single-precision text of a float: seven significant digits, plain decimal form.
std::string SingleText(float value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    const Decimal d = DigitsOf(value, 7);
    return (value < 0 && !d.IsZero() ? "-" : "") + PlainText(d);
}

std::string GroupThousands(const std::string& digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where the digits left are a multiple of three: in "1234567" before the 2
        // (six left) and the 5 (three left).
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

// Negates in unsigned arithmetic, where the smallest int64 has a magnitude; negating it as a
// signed number would overflow.
std::uint64_t Magnitude(std::int64_t number) {
    return number < 0 ? 0u - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
}

} // namespace

std::string Mathx::toThousandString(std::int64_t number, int /*floatBit*/, bool /*fix0*/) {
    // A whole number has no fraction to cut or pad; its digits are exact at any size.
    return (number < 0 ? "-" : "") + GroupThousands(std::to_string(Magnitude(number)));
}

std::string Mathx::toThousandString(float number, int floatBit, bool fix0) {
    if (!std::isfinite(number)) return SingleText(number);
    const bool negative = number < 0;
    const float magnitude = std::fabs(number);

    std::string text;
    if (floatBit > 0) {
        // Cuts the magnitude, so negative numbers move towards zero here: -1.239 to two decimals
        // reads "-1.23", while clipFloat gives -1.24. The seven-digit text still applies
        // afterwards, so 123456.78 reads "123,456.8".
        Decimal d = DigitsOf(magnitude);
        FloorTo(d, floatBit, false);
        text = SingleText(ToFloat(d, false));
    } else {
        text = SingleText(magnitude);
    }

    const auto point = text.rfind('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point);
    // Pads an existing fraction and does not create one: with two decimals 1.5 becomes "1.50" but
    // 5 stays "5". The size includes the point, hence the minus one.
    if (!fraction.empty() && floatBit > 0 && fix0)
        while (static_cast<int>(fraction.size()) - 1 < floatBit) fraction.push_back('0');

    const std::string grouped = GroupThousands(whole);
    // A value cut to zero shows no sign.
    const bool showSign = negative && (grouped != "0" || !fraction.empty());
    return (showSign ? "-" : "") + grouped + fraction;
}

float Mathx::clipFloat(float number, int floatBit) {
    if (!std::isfinite(number)) return number;
    Decimal d = DigitsOf(number);
    FloorTo(d, floatBit, number < 0);
    return ToFloat(d, number < 0);
}

std::string Mathx::numberAbbr(std::int64_t number, int floatBit, bool artFont) {
    // Worked out on exact decimals: the unit is a power of ten, so the quotient is the number's
    // digits with the point moved.
    int unitExponent = 0;
    const char* suffix = "";
    // The comparisons are signed, so negative numbers keep unit 1 and are written in full.
    if (number >= 10'000'000'000) {
        unitExponent = 8;
        suffix = artFont ? "y" : "亿";
    } else if (number >= 10'000'000) {
        unitExponent = 4;
        suffix = artFont ? "w" : "万";
    }
    const bool negative = number < 0;
    // For 123456789 the digits stay and the exponent becomes -4, which is 12345.6789; one decimal
    // then gives "12345.6" and the suffix.
    Decimal d = DigitsOf(Magnitude(number), -unitExponent);
    FloorTo(d, floatBit, negative);
    return (negative && !d.IsZero() ? "-" : "") + PlainText(d) + suffix;
}

// Here floatBit is just a switch: "5" and "5." both become "5.0", "5.25" stays, and nothing is
// padded to floatBit digits.
std::string Mathx::fixFloat0(const std::string& number, int floatBit) {
    if (floatBit <= 0) return number;
    std::string text = number;
    if (text.find('.') == std::string::npos) text.push_back('.');
    if (text.back() == '.') text.push_back('0');
    return text;
}

int Mathx::randomInt(int min, int max) { return Engine::Random::Range(min, max); }

bool Mathx::randomTrue(float rate) {
    const int r = Engine::Random::Range(0, 10000);
    // The draw runs from 0 to 9999 and equality counts, so rate 0.5 accepts 5001 draws and rate 0
    // still accepts the draw 0.
    return rate * 10000.0f >= static_cast<float>(r);
}

bool Mathx::randomFalse(float rate) {
    const int r = Engine::Random::Range(0, 10000);
    // The strict opposite of the test in randomTrue, so for one and the same draw exactly one of
    // the two holds.
    return rate * 10000.0f < static_cast<float>(r);
}

// Returns boolVal with the chance randomTrue gives for rate, and its opposite otherwise.
bool Mathx::randomBool(bool boolVal, float rate) { return boolVal ? randomTrue(rate) : randomFalse(rate); }

template <class R>
void Mathx::Describe(R& r) {
    // The name is overloaded, so the casts are needed to pick which function each registration
    // takes.
    r.method("toThousandString", static_cast<std::string (*)(std::int64_t, int, bool)>(&Mathx::toThousandString));
    r.method("toThousandString", static_cast<std::string (*)(float, int, bool)>(&Mathx::toThousandString));
    r.method("clipFloat", &Mathx::clipFloat);
    r.method("numberAbbr", &Mathx::numberAbbr);
    r.method("fixFloat0", &Mathx::fixFloat0);
    r.method("randomInt", &Mathx::randomInt);
    r.method("randomTrue", &Mathx::randomTrue);
    r.method("randomFalse", &Mathx::randomFalse);
    r.method("randomBool", &Mathx::randomBool);
}

CORVANE_DEFINE_TYPE(Mathx, "Mathx")

} // namespace Corvane
