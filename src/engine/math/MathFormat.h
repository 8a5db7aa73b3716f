// Internal number formatting for the math types' ToString methods.
// Locale independent; never prints "-0.00".
#pragma once

#include <string>

namespace Engine::detail {

void AppendFixed(std::string& out, float value, int decimals);

// "(a, b, ...)" with the given number of decimals.
std::string FormatTuple(const float* values, int count, int decimals);

}  // namespace Engine::detail
