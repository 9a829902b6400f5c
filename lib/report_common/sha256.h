// SHA-256 (FIPS 180-4) and Base64 (RFC 4648), for the status page's
// Content-Security-Policy, which allows its one script by the digest of its
// text ('sha256-BASE64').
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kSha256Bytes = 32;
using Sha256Digest = std::array<uint8_t, kSha256Bytes>;

Sha256Digest sha256(std::string_view message);

// The bytes in Base64, with '=' padding.
std::string base64(const uint8_t* bytes, size_t count);
