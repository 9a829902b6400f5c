// Reading a searcher's console output line by line into what the statistics
// need: how far the enumeration got and where the collisions fell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kWorkerCount = 8;
inline constexpr int kFirstProgressExponent = 3;
inline constexpr int kLastProgressExponent = 51;
// Keys of the enumeration (every key with 1 to 5 of its 3200 bits set); each
// worker walks them all and hashes one in eight.
inline constexpr uint64_t kEnumerationKeys = 2791840427095840ull;
// Longer than any searcher line by far: a longer line is not one.
inline constexpr size_t kMaxLineBytes = 4096;

struct LogState {
  uint64_t line_count = 0;      // lines read, the cut-short one included
  uint64_t skipped_lines = 0;   // unknown lines passed over with skip_unknown
  uint64_t searcher_lines = 0;  // lines recognised and used
  // Per worker: the exponent of its last progress line (0 before its first)
  // and the enumeration point that line proves, 2^f - t.
  int last_exponent[kWorkerCount] = {};
  uint64_t worker_point[kWorkerCount] = {};
  uint64_t furthest_point = 0;
  // Each collision line's visit counter, the latest point (within 7 keys) at
  // which it can have happened, and the collision number it printed.
  std::vector<uint64_t> collision_points;
  std::vector<uint64_t> collision_numbers;
  uint64_t malloc_failures = 0;
  bool all_done = false;
  uint64_t cut_short_line = 0;  // line number of an unterminated last line, else 0
  std::string error;            // the first fatal fault, with its line number
};

// Feeds one line, without its line end ("\r\n" or "\n"). `terminated` is
// false only for a last line that had no line end. Returns false, with
// state.error set, on a line that is not a searcher's (unless skip_unknown)
// or whose numbers no searcher prints; nothing more may be fed after that.
bool read_log_line(LogState& state, std::string_view line, bool terminated, bool skip_unknown);

// Splits a log into lines as it arrives in pieces of any size. A line end is
// "\n", with a "\r" before it dropped, since a Windows searcher writes "\r\n"
// to a file.
struct LineSplitter {
  std::string pending;
};
bool feed_log_bytes(LogState& state, LineSplitter& splitter, std::string_view bytes, bool skip_unknown);
// Hands over an unterminated last line, then checks the whole log.
bool end_log_bytes(LogState& state, LineSplitter& splitter, bool skip_unknown);

// Checks the whole log once its end is reached: an empty log, or one with no
// searcher line in it, is a fault as well.
bool finish_log(LogState& state);

// The progress line's second number for exponent f.
int covered_exponent(int f);
