// Writes slice-constants.sh, what the slice scripts share with the programs,
// as shell assignments made from the programs' own headers: the exit
// statuses, the limits of --pairs-bits and of collide_pairs --bucket, the
// names of a slice's files, the lines a script looks for in a log, the
// searchers' own family of keys, and the lengths and budget of a sweep over
// key lengths. The build runs it into bin/ beside the programs; it is
// installed beside the scripts, which source it (slice-common.sh), so that a
// value changed in a header changes the scripts with the next build.
//   slice_constants OUTPUT
#include <cstdio>
#include <string>
#include <string_view>

#include "lib/cli/exit_status.h"
#include "lib/formats/log_lines.h"
#include "lib/formats/sample_file_format.h"
#include "lib/formats/slice_file_name.h"
#include "lib/keys/sweep_family.h"
#include "lib/pairs_merge/pairs_bucket.h"

namespace {

struct NumberConstant {
  const char* name;
  long long value;
};

// The exit statuses of lib/cli/exit_status.h, all of them.
constexpr NumberConstant kStatuses[] = {
    {"kExitSuccess", kExitSuccess},       {"kExitFailure", kExitFailure},
    {"kExitFarFromIdeal", kExitFarFromIdeal}, {"kExitOutputFailure", kExitOutputFailure},
    {"kExitIncomplete", kExitIncomplete}, {"kExitNotFound", kExitNotFound},
    {"kExitPluginMismatch", kExitPluginMismatch}, {"kExitUsage", kExitUsage},
    {"kExitSliceLeftAlone", kExitSliceLeftAlone},
};

constexpr NumberConstant kLimits[] = {
    {"kPairsMinBits", kPairsMinBits},
    {"kPairsMaxBits", kPairsMaxBits},
    {"kPairsDefaultBits", kPairsDefaultBits},
    {"kPairBucketsMaxBits", kMaxBucketBits},
    {"kSweepDefaultKeys", static_cast<long long>(kSweepDefaultKeys)},
    {"kDefaultKeyBytes", kDefaultFamily.key_bytes},
    {"kDefaultMaxBits", kDefaultFamily.max_bits},
};

struct TextConstant {
  const char* name;
  std::string_view value;
};

constexpr TextConstant kNames[] = {
    {"kSliceFileMiddle", kSliceFileMiddle}, {"kSliceFileOf", kSliceFileOf},         {"kLogFileSuffix", kLogFileSuffix},
    {"kTimesFileSuffix", kTimesFileSuffix}, {"kPairsFileSuffix", kPairsFileSuffix}, {"kAllDoneLine", kAllDoneLine},
};

// Text as one bash word that gives it back whole: single quotes where they
// hold it, else $'...' with escapes.
std::string shell_word(std::string_view text) {
  bool plain = true;
  for (char c : text) plain = plain && c != '\'' && static_cast<unsigned char>(c) >= ' ' && c != 0x7f;
  if (plain) return "'" + std::string(text) + "'";
  std::string word = "$'";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') word += "\\n";
    else if (c == '\\' || c == '\'') word += std::string("\\") + c;
    else if (u < ' ' || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      word += escape;
    } else word += c;
  }
  return word + "'";
}

// The bracket expression of the characters `in` takes, each listed (a
// range's meaning depends on the locale), '-' last so that it stands for
// itself. Empty when a character would need more care than that (']', '^',
// '\' in a bracket).
std::string bracket_of(bool (*in)(char)) {
  std::string inside;
  bool dash = false;
  for (int c = 1; c < 128; ++c) {
    if (!in(static_cast<char>(c))) continue;
    if (c == ']' || c == '^' || c == '\\') return "";
    if (c == '-') dash = true;
    else inside += static_cast<char>(c);
  }
  return "[" + inside + (dash ? "-" : "") + "]";
}

// A pattern of match_log_line (lib/formats/log_lines.h) as a POSIX extended
// regular expression for bash's =~, anchored at both ends: each '#' a group
// of a number as printf prints one, each '$' a group of a name, in the
// pattern's order.
// Text that an extended regular expression matches as it is.
std::string literal_regex(std::string_view text) {
  constexpr std::string_view kSpecial = ".[]()*+?{}|^$\\";
  std::string regex;
  for (char c : text) {
    if (kSpecial.find(c) != std::string_view::npos) regex += '\\';
    regex += c;
  }
  return regex;
}

std::string log_line_regex(std::string_view pattern, const std::string& names) {
  std::string regex = "^";
  for (char c : pattern) {
    if (c == '#') regex += "(0|[1-9][0-9]*)";
    else if (c == '$') regex += "(" + names + "+)";
    else regex += literal_regex(std::string_view(&c, 1));
  }
  return regex + "$";
}

// The plugin line: groups the hash's name, the digest (each digit spelled
// out, for awks without intervals) and the library's path.
std::string plugin_line_regex(const std::string& names, const std::string& digits) {
  std::string digest;
  for (size_t i = 0; i < kPluginDigestDigits; ++i) digest += digits;
  return "^" + literal_regex(kPluginLineHead) + "(" + names + "+)" + literal_regex(kPluginLineDigestLead) + "(" +
         digest + ")" + literal_regex(kPluginLineLibraryLead) + "(.+)$";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: slice_constants OUTPUT\n");
    return kExitUsage;
  }
  const std::string names = bracket_of(is_log_name_char), digits = bracket_of(is_plugin_digest_char);
  if (names.empty() || digits.empty()) {
    std::fprintf(stderr, "slice_constants: a name character that a bracket expression cannot hold as it is\n");
    return kExitFailure;
  }
  std::string text =
      "# shellcheck shell=bash disable=SC2034\n"
      "# What the slice scripts share with the programs, written by the build from\n"
      "# the programs' headers (scripts/slice_constants.cpp): rebuild, never edit.\n"
      "\n# Exit statuses (lib/cli/exit_status.h).\n";
  const auto number_line = [&](const NumberConstant& c) {
    text += "readonly " + std::string(c.name) + "=" + std::to_string(c.value) + "\n";
  };
  for (const NumberConstant& c : kStatuses) number_line(c);
  text += "\n# --pairs-bits D of the searchers, --bucket B/P of collide_pairs; a sweep's\n"
          "# keys at each length; the searchers' own family of keys (no family's line).\n";
  for (const NumberConstant& c : kLimits) number_line(c);
  text += "# The key lengths a sweep covers unless told otherwise (lib/keys/sweep_family.h).\n"
          "readonly kSweepLengths='";
  for (int length : kSweepLengths) text += (text.back() == '\'' ? "" : " ") + std::to_string(length);
  text += "'\n";
  text += "\n# A slice's files are SEARCHER${kSliceFileMiddle}K${kSliceFileOf}N and a suffix;\n"
          "# a log is complete when it ends in kAllDoneLine after a line end.\n";
  for (const TextConstant& c : kNames) text += "readonly " + std::string(c.name) + "=" + shell_word(c.value) + "\n";
  text += "\n# The first line of a slice, " + std::string(kSliceFirstLinePattern) +
          "\n# (each # and $ a group, in order).\n"
          "readonly kSliceFirstLineRegex=" +
          shell_word(log_line_regex(kSliceFirstLinePattern, names)) + "\n";
  text += "# The first line of collide_plugin's log: the hash's name, the digest of\n"
          "# its library's file and the library's path (three groups).\n"
          "readonly kPluginLineRegex=" +
          shell_word(plugin_line_regex(names, digits)) + "\n";
  text += "# The first line of a search of another family than the searchers' own\n"
          "# (after collide_plugin's): its key bytes, most bits set and keys.\n"
          "readonly kFamilyLineRegex=" +
          shell_word(log_line_regex(kFamilyLinePattern, names)) + "\n";

  FILE* out = std::fopen(argv[1], "wb");
  bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  if (out != nullptr) written = std::fclose(out) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "slice_constants: cannot write %s\n", argv[1]);
    std::remove(argv[1]);
    return kExitOutputFailure;
  }
  return kExitSuccess;
}
