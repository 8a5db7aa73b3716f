/*
 * Formats all four components as one tuple with two decimals through FormatTuple.
 */
#include "engine/math/Vector4.h"

#include "engine/math/MathFormat.h"

namespace Engine {

std::string Vector4::ToString() const {
    const float values[] = {x, y, z, w};
    return detail::FormatTuple(values, 4, 2);
}

}  // namespace Engine
