/*
 * Formats all three components as one tuple with two decimals through FormatTuple.
 */
#include "engine/math/Vector3.h"

#include "engine/math/MathFormat.h"

namespace Engine {

std::string Vector3::ToString() const {
    const float values[] = {x, y, z};
    return detail::FormatTuple(values, 3, 2);
}

}  // namespace Engine
