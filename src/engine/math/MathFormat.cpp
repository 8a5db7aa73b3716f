/*
 * Appends floats in fixed notation to a string and joins them into tuples.
 */
#include "engine/math/MathFormat.h"

#include <charconv>

namespace Engine::detail {

void AppendFixed(std::string& out, float value, int decimals) {
    // Finite floats have up to 39 integer digits, so 64 chars leave room for 23 decimals; if the
    // text doesn't fit, nothing is appended.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::fixed, decimals);
    std::string_view text(buffer, result.ec == std::errc() ? result.ptr - buffer : 0);
    // -0.001 with 2 decimals arrives here as "-0.00".
    if (text.size() > 1 && text.front() == '-' &&
        text.find_first_not_of("-0.") == std::string_view::npos) {
        text.remove_prefix(1);  // rounded to zero: drop the sign
    }
    out.append(text);
}

std::string FormatTuple(const float* values, int count, int decimals) {
    std::string out = "(";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ", ";
        AppendFixed(out, values[i], decimals);
    }
    out += ')';
    return out;
}

}  // namespace Engine::detail
