// Constants of SpookyHash V1 shared by its single-key form and its batch
// kernels: one source, so the forms cannot drift apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr uint64_t kSpookyConst = 0xdeadbeefdeadbeefULL;
inline constexpr size_t kSpookyStateWords = 12;
inline constexpr uint64_t kSpookyBlockBytes = 96;
inline constexpr uint64_t kSpookyShortLimit = 192;  // shorter messages take the short path

// Rotation of each line of the block mix and of the end mix, line 0 first.
inline constexpr std::array<int, kSpookyStateWords> kSpookyMixRotation = {11, 32, 43, 31, 17, 28,
                                                                         39, 57, 55, 54, 22, 46};
inline constexpr std::array<int, kSpookyStateWords> kSpookyEndRotation = {44, 15, 34, 21, 38, 33,
                                                                         10, 13, 38, 53, 42, 54};
