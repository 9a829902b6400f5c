// The two keys of the full test collision: the fifth key of the enumeration
// and the thousandth, both children of {3199, 3198, 3197, 3196}.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFirstTwin[] = {3199, 3198, 3197, 3196, 3195};
inline constexpr uint64_t kFirstTwinPosition = 5;
inline constexpr uint32_t kTwinKey[] = {3199, 3198, 3197, 3196, 2200};
inline constexpr uint64_t kTwinKeyPosition = 1000;
