#pragma once

#include <limits>

// The values from outside that every check of finite input is tried with.
inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();
