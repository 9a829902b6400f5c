/*
 * Writes a family as a log line and accepts such a line back only if its key count matches the one
 * computed from its other two numbers.
 */
#include "lib/keys/family_line.h"

std::string family_line(const KeyFamily& family) {
  return family_line_text(family.key_bytes, family.max_bits, family_key_count(family));
}

bool family_of_line(const LogLineFields& fields, KeyFamily* family) {
  const uint64_t key_bytes = fields.value[0], max_bits = fields.value[1], keys = fields.value[2];
  // The limits are checked on the 64-bit values, before the casts to int could cut them down.
  if (fields.bad_number || !family_problem(key_bytes, max_bits).empty()) return false;
  const KeyFamily read{static_cast<int>(key_bytes), static_cast<int>(max_bits)};
  if (read == kDefaultFamily || keys != family_key_count(read)) return false;
  *family = read;
  return true;
}
