// Shared types and constants of the collision search core, and the one
// function by which the three searchers differ.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kKeyBytes = 400;
inline constexpr int kKeyBits = kKeyBytes * 8;  // 3200
inline constexpr int kMaxSetBits = 5;
inline constexpr int kThreadCount = 8;
inline constexpr int kBlockCount = 1024;
inline constexpr int kSlotsPerBlock = 262144;
inline constexpr int kFingerprintBytes = 6;
inline constexpr size_t kBlockBytes = size_t{kSlotsPerBlock} * kFingerprintBytes;  // 1,572,864

// The result of hash_key. Only bits 0..27 of h1 (block and slot) and bits
// 16..63 of h2 (fingerprint) reach the table.
struct Hash128 {
  uint64_t h1;
  uint64_t h2;
};

// Key address and length in, Hash128 out; no state, no lock, no failure. The
// key is only read. Each searcher program links exactly one definition.
Hash128 hash_key(const uint8_t* key, uint64_t length);
