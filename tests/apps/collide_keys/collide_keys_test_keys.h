// The two keys of the full test collision: the fifth key of the enumeration
// and the thousandth, both children of {3199, 3198, 3197, 3196}; and the
// seventh, which collides with the fifth in a hash of its own: both are
// candidates of counter 8.
#pragma once

#include <cstdint>

inline constexpr uint32_t kFirstTwin[] = {3199, 3198, 3197, 3196, 3195};
inline constexpr uint64_t kFirstTwinPosition = 5;
inline constexpr uint32_t kTwinKey[] = {3199, 3198, 3197, 3196, 2200};
inline constexpr uint64_t kTwinKeyPosition = 1000;
inline constexpr uint32_t kCandidateTwin[] = {3199, 3198, 3197, 3196, 3193};
inline constexpr uint64_t kCandidateTwinPosition = 7;
