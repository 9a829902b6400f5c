/*
 * Turns the family options of a command line into a checked KeyFamily, and a family back into
 * option text. Numbers are read as 64-bit values with defaults filled in, checked by
 * family_problem, and only then narrowed to int. A reader that fails returns false with a reason
 * and leaves *family as it was.
 */
#include "lib/keys/family_options.h"

#include "lib/cli/number.h"
#include "lib/keys/sweep_family.h"

namespace {

constexpr OptionSpec kKeyBytesOption = {"--key-bytes", "L"};
constexpr OptionSpec kMaxBitsOption = {"--max-bits", "S"};
constexpr OptionSpec kMaxKeysOption = {"--max-keys", "N"};
constexpr OptionSpec kFamilyOptionTable[] = {kKeyBytesOption, kMaxBitsOption};
constexpr OptionSpec kSearchFamilyOptionTable[] = {kKeyBytesOption, kMaxBitsOption, kMaxKeysOption};

// The option's number, or the default; false for no decimal number.
bool read_number(const CommandLine& line, const OptionSpec& option, int fallback, uint64_t* value,
                 std::string* reason) {
  const std::string* text = option_value(line, option.name);
  *value = static_cast<uint64_t>(fallback);
  // An absent option counts as success and keeps the default stored just above.
  if (text == nullptr || parse_decimal(*text, *value)) return true;
  *reason = std::string(option.name) + " " + *text + ": expected " + option.value_name +
            ", a decimal number without sign or leading zeros";
  return false;
}

}  // namespace

const std::span<const OptionSpec> kFamilyOptions = kFamilyOptionTable;
const std::span<const OptionSpec> kSearchFamilyOptions = kSearchFamilyOptionTable;

bool read_family_options(const CommandLine& line, const KeyFamily& defaults, KeyFamily* family, std::string* reason) {
  uint64_t key_bytes = 0, max_bits = 0;
  if (!read_number(line, kKeyBytesOption, defaults.key_bytes, &key_bytes, reason) ||
      !read_number(line, kMaxBitsOption, defaults.max_bits, &max_bits, reason))
    return false;
  const std::string problem = family_problem(key_bytes, max_bits);
  if (!problem.empty()) {
    *reason = "--key-bytes " + std::to_string(key_bytes) + " --max-bits " + std::to_string(max_bits) + ": " + problem;
    return false;
  }
  *family = {static_cast<int>(key_bytes), static_cast<int>(max_bits)};
  return true;
}

bool read_search_family_options(const CommandLine& line, const KeyFamily& defaults, KeyFamily* family,
                                std::string* reason) {
  const std::string* max_keys = option_value(line, kMaxKeysOption.name);
  if (max_keys == nullptr) return read_family_options(line, defaults, family, reason);
  // Asks the command line itself, because a default for --max-bits is no conflict: it is simply
  // not used once --max-keys is given.
  if (option_given(line, kMaxBitsOption.name)) {
    *reason = "give --max-bits S or --max-keys N, not both";
    return false;
  }
  uint64_t key_bytes = 0, keys = 0;
  if (!read_number(line, kKeyBytesOption, defaults.key_bytes, &key_bytes, reason) ||
      !read_number(line, kMaxKeysOption, 0, &keys, reason))
    return false;
  // With one bit set the family is as small as it can be at this length, so this tests the length
  // alone, before it is narrowed for sweep_family.
  const std::string problem = family_problem(key_bytes, 1);
  if (!problem.empty()) {
    *reason = "--key-bytes " + std::to_string(key_bytes) + ": " + problem;
    return false;
  }
  const KeyFamily chosen = sweep_family(static_cast<int>(key_bytes), keys);
  // sweep_family falls back to one bit set even when that exceeds the budget. Keys of 2 bytes have
  // 16 such keys, so --max-keys 15 is refused here, while 16 passes with S = 1.
  if (family_key_count(chosen) > keys) {
    *reason = "--key-bytes " + std::to_string(key_bytes) + " --max-keys " + *max_keys + ": even one bit set gives " +
              std::to_string(family_key_count(chosen)) + " keys";
    return false;
  }
  *family = chosen;
  return true;
}

// Does not look at --max-keys, so a line that gives only that option yields false.
bool family_options_given(const CommandLine& line) {
  return option_given(line, kKeyBytesOption.name) || option_given(line, kMaxBitsOption.name);
}

std::string family_options_text(const KeyFamily& family) {
  // The text starts with a blank so that it can be appended directly to a command, and adds
  // nothing when empty.
  if (family == kDefaultFamily) return "";
  return " --key-bytes " + std::to_string(family.key_bytes) + " --max-bits " + std::to_string(family.max_bits);
}
