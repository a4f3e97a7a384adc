// Float-to-int32 conversions of the instance code that are defined for every input.
#ifndef RUNNER_OBJECT_OBJECT_INSTANCEMATH_H
#define RUNNER_OBJECT_OBJECT_INSTANCEMATH_H

#include <cmath>
#include <cstdint>
#include <limits>

// Round to nearest, ties to even (as lrintf does).
inline int32_t RoundToInt32(double v)
{
    if (!(v == v)) return 0;
    double r = std::nearbyint(v);
    if (r <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(r);
}

// Truncate toward zero.
inline int32_t TruncToInt32(double v)
{
    if (!(v == v)) return 0;
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

#endif
