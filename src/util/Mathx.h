#pragma once
// Number helpers for display and chance: thousands-separated text, cutting decimals, short
// forms with Chinese units, and random draws in steps of one ten-thousandth.
#include <concepts>
#include <cstdint>
#include <string>

namespace Engine {
class TypeInfo;
}

namespace Corvane {

// Float text is the single-precision form: at most seven significant digits, no trailing zeros,
// no point for whole values, "." as the point, and never an exponent (large magnitudes are padded
// with zeros, e.g. 123456789f gives "123456800"). Cutting decimals works on the decimal value of
// the float (its shortest round-trip digits), so 0.53 cut to two decimals stays 0.53.
class Mathx {
public:
    using BaseType = void;
    // The description the script binding reads (static members only).
    static const Engine::TypeInfo& StaticType();

    Mathx() = delete;

    // Digits of the number in groups of three, e.g. -1,234. A whole number has no decimals, so
    // floatBit and fix0 change nothing here.
    static std::string toThousandString(std::int64_t number, int floatBit = 0, bool fix0 = false);
    // The single-precision text in groups of three; floatBit > 0 cuts (never rounds) to that many
    // decimals, and fix0 then pads a fraction with zeros to floatBit digits.
    static std::string toThousandString(float number, int floatBit = 0, bool fix0 = false);
    static std::string toThousandString(double number, int floatBit = 0, bool fix0 = false) {
        return toThousandString(static_cast<float>(number), floatBit, fix0);
    }
    template <std::integral N>
        requires(!std::same_as<N, std::int64_t> && !std::same_as<N, bool>)
    static std::string toThousandString(N number, int floatBit = 0, bool fix0 = false) {
        return toThousandString(static_cast<std::int64_t>(number), floatBit, fix0);
    }

    // floor(number × 10^floatBit) / 10^floatBit, towards minus infinity; floatBit <= 0 floors to
    // a whole number.
    static float clipFloat(float number, int floatBit);

    // Below 10,000,000 the number itself; up to 9,999,999,999 in units of 10,000 ("万", or "w"
    // for the art font); above in units of 100,000,000 ("亿" or "y"). Cut to floatBit decimals.
    static std::string numberAbbr(std::int64_t number, int floatBit, bool artFont);

    // With floatBit > 0, makes sure the text has a point followed by at least one digit.
    static std::string fixFloat0(const std::string& number, int floatBit);

    // Uniform integer in [min, max) from Engine::Random.
    static int randomInt(int min, int max);
    // True with probability (floor(rate × 10000) + 1) / 10000, capped at 1; never for rate < 0.
    static bool randomTrue(float rate);
    static bool randomFalse(float rate);
    static bool randomBool(bool boolVal, float rate);

    template <class R>
    static void Describe(R& r);
};

} // namespace Corvane
