/*
 * Converts colours to hex text and parses HTML colour text back. Parsing goes through Color32:
 * text after '#' is read as hex digits, other text is looked up by name first and then tried as
 * bare hex. Formatting also goes through Color32, so the hex strings carry one byte per channel.
 */
#include "engine/math/Color.h"

#include <array>
#include <cstdint>
#include <optional>

#include "engine/base/Ascii.h"
#include "engine/math/Color32.h"
#include "engine/math/MathFormat.h"

namespace Engine {
namespace {

// rgb is packed as 0xRRGGBB, red in the highest of the three bytes.
struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};

// HTML colour names.
constexpr std::array<NamedColor, 24> kNamedColors{{
    {"black", 0x000000},   {"white", 0xFFFFFF},   {"red", 0xFF0000},   {"lime", 0x00FF00},
    {"blue", 0x0000FF},    {"yellow", 0xFFFF00},  {"cyan", 0x00FFFF},  {"aqua", 0x00FFFF},
    {"magenta", 0xFF00FF}, {"fuchsia", 0xFF00FF}, {"gray", 0x808080},  {"grey", 0x808080},
    {"silver", 0xC0C0C0},  {"maroon", 0x800000},  {"green", 0x008000}, {"olive", 0x808000},
    {"navy", 0x000080},    {"purple", 0x800080},  {"teal", 0x008080},  {"orange", 0xFFA500},
    {"brown", 0xA52A2A},   {"darkblue", 0x00008B}, {"lightblue", 0xADD8E6}, {"pink", 0xFFC0CB},
}};

// Gives the digit's value, 0 to 15, in either case; nothing for other characters, so one bad digit
// rejects the whole colour.
std::optional<std::uint8_t> HexDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<std::uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
    return std::nullopt;
}

// Parses 3, 4, 6 or 8 hex digits into channels; alpha defaults to opaque.
std::optional<Color32> ParseHexDigits(std::string_view digits) {
    std::array<std::uint8_t, 8> v{};
    // Checked before the loop, which would otherwise write past v. Shorter unsupported lengths,
    // such as 5 or 0, fall to the default case below.
    if (digits.size() > v.size()) return std::nullopt;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const auto d = HexDigit(digits[i]);
        if (!d) return std::nullopt;
        v[i] = *d;
    }
    switch (digits.size()) {
        case 3:
        case 4: {
            // Short form: each digit is doubled, so F means FF.
            const std::uint8_t alpha = digits.size() == 4 ? v[3] * 17 : 255;
            // Multiplying by 17 repeats a digit, as d * 16 + d: A is 10, giving 170, which is AA.
            return Color32(v[0] * 17, v[1] * 17, v[2] * 17, alpha);
        }
        case 6:
        case 8: {
            const std::uint8_t alpha = digits.size() == 8 ? v[6] * 16 + v[7] : 255;
            // Pairs are high digit first: FFA500 gives 15 * 16 + 15 = 255, 10 * 16 + 5 = 165 and
            // 0.
            return Color32(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], alpha);
        }
        default:
            return std::nullopt;
    }
}

// Always two digits, so a small value keeps its leading zero: 5 becomes "05" and 165 becomes "A5".
void AppendHexByte(std::string& out, std::uint8_t value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[value >> 4];
    out += kDigits[value & 0xF];
}

}  // namespace

// Alpha is left out and no '#' is added; TryParseHtmlString accepts the six bare digits.
std::string Color::ToHtmlStringRGB(const Color& color) {
    const Color32 c(color);
    std::string out;
    AppendHexByte(out, c.r);
    AppendHexByte(out, c.g);
    AppendHexByte(out, c.b);
    return out;
}

std::string Color::ToHtmlStringRGBA(const Color& color) {
    std::string out = ToHtmlStringRGB(color);
    AppendHexByte(out, Color32(color).a);
    return out;
}

// On failure out is left untouched, so a caller may preset a default.
bool Color::TryParseHtmlString(std::string_view text, Color& out) {
    std::optional<Color32> parsed;
    if (!text.empty() && text.front() == '#') {
        // Text starting with '#' is never looked up as a name, and the short forms are accepted
        // only here.
        parsed = ParseHexDigits(text.substr(1));
    } else {
        for (const auto& named : kNamedColors) {
            if (Ascii::EqualsIgnoreCase(text, named.name)) {
                // Each cast keeps the low 8 bits: for orange, 0xFFA500 >> 8 is 0xFFA5, and green
                // becomes 0xA5.
                parsed = Color32(static_cast<std::uint8_t>(named.rgb >> 16),
                                 static_cast<std::uint8_t>(named.rgb >> 8),
                                 static_cast<std::uint8_t>(named.rgb));
                break;
            }
        }
        // Bare hex only in the long forms; "bad" or "fed" would be ambiguous.
        if (!parsed && (text.size() == 6 || text.size() == 8)) parsed = ParseHexDigits(text);
    }
    if (!parsed) return false;
    out = parsed->ToColor();
    return true;
}

std::string Color::ToString() const {
    std::string out = "RGBA(";
    const float channels[] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out += ", ";
        detail::AppendFixed(out, channels[i], 3);
    }
    out += ')';
    return out;
}

}  // namespace Engine
