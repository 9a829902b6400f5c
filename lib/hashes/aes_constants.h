// Constants shared by both forms of the AES-round hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr size_t kAesLaneBytes = 16;
inline constexpr size_t kAesBlockBytes = 64;

using AesLaneBytes = std::array<uint8_t, kAesLaneBytes>;

// Starting lanes, byte 0 first. A: FNV-128 offset basis; B and C: the upper
// and lower halves of the FNV-256 offset basis; D: zero.
inline constexpr AesLaneBytes kAesInitialA = {0x8d, 0xc5, 0x95, 0x62, 0x75, 0x21, 0xb8, 0x62,
                                              0x42, 0x01, 0xbb, 0x07, 0x2e, 0x27, 0x62, 0x6c};
inline constexpr AesLaneBytes kAesInitialB = {0xcc, 0x76, 0xe5, 0xc4, 0x84, 0xc3, 0x98, 0x2d,
                                              0x36, 0x50, 0xc5, 0xaa, 0xbc, 0x8d, 0x26, 0xdd};
inline constexpr AesLaneBytes kAesInitialC = {0x35, 0x05, 0xee, 0xca, 0xc8, 0xb4, 0x23, 0x10,
                                              0xb3, 0xbb, 0xb6, 0x47, 0x68, 0x53, 0xb1, 0xc8};
inline constexpr AesLaneBytes kAesInitialD = {};
