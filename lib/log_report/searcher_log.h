// Reading a searcher's console output line by line into what the statistics
// need: which keys the log covers, how far each worker got, and where the
// collisions fell. A log is either a whole search or one slice of it (its
// first line then names the slice and its range of key positions).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/formats/log_lines.h"
#include "lib/hashes/searcher_names.h"
#include "lib/keys/key_family.h"
#include "lib/log_report/log_decoding.h"
#include "lib/search/search.h"

// The built-in searchers (lib/hashes/hashes.txt), a longer name before its prefix.
inline constexpr auto& kSearcherNames = kSearcherNamesLongestFirst;

// Longer than any searcher line by far: a longer line is not one.
inline constexpr size_t kMaxLineBytes = 4096;

// The first line of a slice's log:
// "slice K/N of NAME: keys FIRST to LAST of TOTAL (COUNT keys)".
struct SliceHeader {
  uint64_t k = 0, n = 0;
  uint64_t first = 0, last = 0;  // inclusive 1-based key positions
  uint64_t total = 0;            // keys of the whole enumeration
  std::string searcher;
};

struct LoggedCollision {
  uint64_t counter;  // the finding worker's visit counter: key position + thread
  uint64_t number;   // the collision number the searcher printed
  // When the line was printed, by the lines before it: every worker that
  // had hashed a key stood at lowest_reach or beyond, and none had hashed a
  // key beyond highest_reach (each worker's next progress line had not come).
  uint64_t lowest_reach;
  uint64_t highest_reach;
};

enum class LogKind { undecided, whole_search, slice };

struct LogState {
  uint64_t line_count = 0;      // lines read, the cut-short one included
  uint64_t skipped_lines = 0;   // unknown lines passed over with skip_unknown
  uint64_t searcher_lines = 0;  // lines recognised and used

  // Decided by the first searcher line. The range is the keys the log is
  // about: the whole enumeration, or the slice's.
  LogKind kind = LogKind::undecided;
  SliceHeader slice;
  uint64_t first_key = 0, last_key = 0;
  // A log of collide_plugin begins with the line that names the library,
  // its hash and the file's digest; no other log has it.
  bool has_plugin = false;
  PluginLine plugin;
  // A search of another family than the searchers' own begins with the
  // family's line (after the plug-in's): the family its range counts.
  bool has_family = false;
  KeyFamily family = kDefaultFamily;

  // Per worker, the progress lines at powers of two of the global counter:
  // the exponent of the last one (0 before the first) and the key it shows,
  // 2^f - t; and the exponent the next one must have.
  int last_exponent[kThreadCount] = {};
  uint64_t worker_point[kThreadCount] = {};
  int next_exponent[kThreadCount] = {};
  // Per worker of a slice, the "slice count 2^^k" lines (k = 0, 1, ...): how
  // many came, and the key of the last one's counter.
  int slice_lines[kThreadCount] = {};
  uint64_t slice_point[kThreadCount] = {};

  uint64_t furthest_point = 0;  // the furthest key position shown; 0 for none
  std::vector<LoggedCollision> collisions;  // in the order of the log
  uint64_t malloc_failures = 0;
  uint64_t thread_failures = 0;  // "could not start thread"
  bool all_done = false;
  uint64_t cut_short_line = 0;  // line number of a line the searcher was stopped in, else 0
  // A trailing report of `timer`: its first line (0 for none) and how many
  // time lines it has; it plays no part in the verdict.
  uint64_t time_report_line = 0;
  uint64_t timer_time_lines = 0;
  double timer_seconds = 0;  // the report's wall-clock time of the run; 0 when it gives none
  uint64_t pending_incomplete = 0;  // a whole line that only begins like a searcher's
  std::string error;                // the first fatal fault, with its line number
};

// Feeds one line, without its line end ("\r\n" or "\n"). `terminated` is
// false only for a last line that had no line end. Returns false, with
// state.error set, on a line that is not a searcher's (unless skip_unknown)
// or whose numbers no searcher prints; nothing more may be fed after that.
bool read_log_line(LogState& state, std::string_view line, bool terminated, bool skip_unknown);

// Splits a log into lines as it arrives in pieces of any size, after
// decoding it to UTF-8. A line end is "\n", with a "\r" before it dropped,
// since a Windows searcher's output often reaches a file as "\r\n".
struct LineSplitter {
  LogDecoder decoder;
  std::string decoded;
  std::string pending;
};
bool feed_log_bytes(LogState& state, LineSplitter& splitter, std::string_view bytes, bool skip_unknown);
// Hands over an unterminated last line, then checks the whole log.
bool end_log_bytes(LogState& state, LineSplitter& splitter, bool skip_unknown);

// Checks the whole log once its end is reached: a log of only unknown lines
// (skipped) is a fault as well, and so is an "all done" that the workers'
// own lines do not reach. A log that holds nothing, or only a line cut
// short, is none: its kind stays undecided (a searcher that never started).
bool finish_log(LogState& state);

// The keys of the whole enumeration, and the progress exponents a worker's
// lines run through: from the first power of two that is a multiple of the
// thread count, to the last its counter reaches.
uint64_t whole_search_keys();
int first_progress_exponent();

// Keys of the log's range up to its furthest point, each counted once over
// the workers (the whole range after "all done"); 0 when none is shown.
uint64_t keys_reached(const LogState& state);
// The keys that the workers' own progress lines prove hashed.
uint64_t keys_proven(const LogState& state);
// A collision's key position, within 7 keys (its true key is counter - t),
// kept inside the log's range, which ends at last_key.
uint64_t collision_point(uint64_t last_key, uint64_t counter);
