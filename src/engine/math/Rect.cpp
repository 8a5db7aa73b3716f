/*
 * Formats a Rect as labelled text, appending each field in turn to one string through AppendFixed
 * with two decimals.
 */
#include "engine/math/Rect.h"

#include "engine/math/MathFormat.h"

namespace Engine {

std::string Rect::ToString() const {
    std::string out = "(x:";
    detail::AppendFixed(out, x, 2);
    out += ", y:";
    detail::AppendFixed(out, y, 2);
    out += ", width:";
    detail::AppendFixed(out, width, 2);
    out += ", height:";
    detail::AppendFixed(out, height, 2);
    out += ')';
    return out;
}

}  // namespace Engine
