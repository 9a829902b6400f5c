// The lines of a searcher's log, in one place: the forms the searchers print,
// their text for writers that do not print them (the tests' synthetic logs),
// the parser that reads them back (collide_report), and the arithmetic that
// ties a line's numbers to key positions and workers.
//
// A counter is a worker's visit counter: worker t's counter at the key of
// position n (1-based, in the order of the walk) is n + t, and worker t
// hashes that key exactly when n + t is a multiple of kThreadCount.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/search/search.h"

// The printed forms, as printf formats with their line end.
inline constexpr char kProgressLineFormat[] = "count 2^^%d, covered 2^^%d key pairs (thread %d)\n";
inline constexpr char kCollisionLineFormat[] = "Keys being hashed %lld; Number of Collisions: %lld ...\n";
inline constexpr char kSliceCountLineFormat[] = "slice count 2^^%d, counter %llu (thread %d)\n";
inline constexpr char kSliceFirstLineFormat[] = "slice %llu/%llu of %s: keys %llu to %llu of %llu (%llu keys)\n";
inline constexpr char kAllDoneLine[] = "all done\n";
inline constexpr char kMallocFailureLine[] = "could not malloc\n";
inline constexpr char kThreadFailureLine[] = "could not start thread\n";
// The first line of a log of collide_plugin: the hash's name, the XXH3-128
// digest of the library file (32 hex digits) and the library's path, last
// since it may hold any character but a control character.
inline constexpr char kPluginLineFormat[] = "plugin hash %s, XXH3-128 of the library file %s, library %s\n";
// Its fixed parts, before each of the three fields: a name of
// is_log_name_char, kPluginDigestDigits of is_plugin_digest_char, and a path
// to the line's end.
inline constexpr std::string_view kPluginLineHead = "plugin hash ";
inline constexpr std::string_view kPluginLineDigestLead = ", XXH3-128 of the library file ";
inline constexpr std::string_view kPluginLineLibraryLead = ", library ";
inline constexpr size_t kPluginDigestDigits = 32;
constexpr bool is_plugin_digest_char(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
// The format is its parts, each with its field after it, and the line end.
constexpr bool plugin_format_is_its_parts() {
  std::string_view format = kPluginLineFormat;
  for (std::string_view part : {kPluginLineHead, kPluginLineDigestLead, kPluginLineLibraryLead}) {
    if (!format.starts_with(part) || !format.substr(part.size()).starts_with("%s")) return false;
    format.remove_prefix(part.size() + 2);
  }
  return format == "\n";
}
static_assert(plugin_format_is_its_parts());
// The searcher that prints that line; it is the only one, and its logs and
// record files begin with it (all but a log stopped before its first line).
inline constexpr char kPluginSearcherName[] = "collide_plugin";
// The one rule for both readers, a log's and a record file's, once the file
// names its searcher: "" when the file holds the plug-in's line exactly when
// its searcher is collide_plugin, else what is wrong, for a message.
std::string plugin_line_misfit(std::string_view searcher, bool has_plugin_line);
// The first line of a search of another family of keys than the searchers'
// own (400-byte keys with 1 to 5 bits set, whose logs have no such line),
// after collide_plugin's line: the bytes of a key, the most bits set and the
// family's number of keys (lib/keys/key_family.h). A record file's header
// holds the same line.
inline constexpr char kFamilyLineFormat[] = "key family: %d-byte keys with 1 to %d bits set, %llu keys\n";

// The same lines as patterns of match_log_line, without their line end: '#'
// stands for a number as those formats print one, '$' for a name, one or
// more characters of is_log_name_char.
inline constexpr std::string_view kProgressLinePattern = "count 2^^#, covered 2^^# key pairs (thread #)";
inline constexpr std::string_view kCollisionLinePattern = "Keys being hashed #; Number of Collisions: # ...";
inline constexpr std::string_view kSliceCountLinePattern = "slice count 2^^#, counter # (thread #)";
inline constexpr std::string_view kSliceFirstLinePattern = "slice #/# of $: keys # to # of # (# keys)";
inline constexpr std::string_view kFamilyLinePattern = "key family: #-byte keys with 1 to # bits set, # keys";
inline constexpr std::string_view kAllDonePattern = "all done";
inline constexpr std::string_view kMallocFailurePattern = "could not malloc";
inline constexpr std::string_view kThreadFailurePattern = "could not start thread";

// What a name in a log (a searcher's, a plug-in hash's) is made of.
constexpr bool is_log_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '+';
}

struct ProgressExponents {
  int count_exponent;    // "count 2^^F": c == 2^F
  int covered_exponent;  // "covered 2^^G key pairs": F + 28 above F = 28, else 2F - 1
};

// For a counter c that is a power of two.
inline ProgressExponents progress_exponents(uint64_t c) {
  int f = 0;
  while ((uint64_t{1} << f) < c) ++f;
  return {f, f > 28 ? f + 28 : 2 * f - 1};
}

// Worker t's first key at or after position `first`: the first n >= first
// with n + t a multiple of kThreadCount.
inline uint64_t worker_first_position(uint64_t first, int t) {
  const uint64_t u = static_cast<uint64_t>(t);
  return first + (kThreadCount - (first + u) % kThreadCount) % kThreadCount;
}
// Its counter there.
inline uint64_t worker_first_counter(uint64_t first, int t) {
  return worker_first_position(first, t) + static_cast<uint64_t>(t);
}
// The keys of positions first..last that worker t hashes.
inline uint64_t worker_key_count(uint64_t first, uint64_t last, int t) {
  const uint64_t u = static_cast<uint64_t>(t);
  return (last + u) / kThreadCount - (first - 1 + u) / kThreadCount;
}
// The position of worker t's 2^k-th key (k = 0, 1, ...) of a range that
// begins at `first`, where a slice prints its "slice count 2^^k" line.
inline uint64_t worker_mark_position(uint64_t first, int t, int k) {
  return worker_first_position(first, t) + kThreadCount * ((uint64_t{1} << k) - 1);
}

// The text of each line, without its line end, exactly as printed.
std::string progress_line_text(uint64_t c, int thread);  // c a power of two
std::string collision_line_text(uint64_t counter, uint64_t number);
std::string slice_count_line_text(int k, uint64_t counter, int thread);
std::string plugin_line_text(std::string_view name, std::string_view digest, std::string_view path);
std::string family_line_text(int key_bytes, int max_bits, uint64_t keys);
std::string slice_first_line_text(uint64_t k, uint64_t n, std::string_view searcher, uint64_t first, uint64_t last,
                                  uint64_t total);

// Reading a line back.
enum class LogLineMatch { none, prefix, full };

inline constexpr int kMaxLogLineFields = 6;
struct LogLineFields {
  uint64_t value[kMaxLogLineFields] = {};  // the numbers, in order
  std::string_view name;                   // the '$' field
  // A number as no printf prints one (a sign, a leading zero), or too large.
  bool bad_number = false;
};

// Matches a line against one of the patterns above. `prefix` means the line
// ends inside the pattern, as a line cut short does. A sign or a leading
// zero still matches, as a bad number.
LogLineMatch match_log_line(std::string_view pattern, std::string_view line, LogLineFields& fields);

// The plugin line read back: none for another line, prefix for one cut
// short before its path, full with the three parts.
struct PluginLine {
  std::string name, digest, path;
};
LogLineMatch match_plugin_line(std::string_view line, PluginLine& plugin);

// How a report names a search of a plug-in: by the hash's own name, then
// its searcher's ("sum_mix (collide_plugin)").
std::string plugin_search_title(const PluginLine& plugin, std::string_view searcher);
