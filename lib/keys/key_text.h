// The text forms of keys and hashes that hash128 and collide_keys share, so
// that a line one prints can be checked with the other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/keys/key_position.h"

// "3199,3198,7": the set bits, highest first, in the form --key-bits takes.
std::string key_bits_text(const KeyBits& key);

// hash128's output line: both 64-bit words as 16 hex digits, two blanks,
// then the input's name ("key-bits=LIST" for a key).
std::string hash_line(uint64_t first, uint64_t second, const std::string& name);

