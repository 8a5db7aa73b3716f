/*
 * Formats both components as one tuple with two decimals through FormatTuple.
 */
#include "engine/math/Vector2.h"

#include "engine/math/MathFormat.h"

namespace Engine {

std::string Vector2::ToString() const {
    const float values[] = {x, y};
    return detail::FormatTuple(values, 2, 2);
}

}  // namespace Engine
