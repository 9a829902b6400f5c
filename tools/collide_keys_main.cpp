/*
 * Turns a command line into one LocateRequest and hands it to the chosen searcher's locate
 * function, which does the hashing and prints the result. The arguments are read in one pass; then
 * the searcher is looked up, because its key size sets the largest N allowed, and N is checked
 * last. A bad argument ends the run through usage_error before any key is walked, so locate can
 * rely on the counter's range. The locate functions share output_status, since text still in
 * stdio's buffer can fail to be written and that must change the exit status.
 */
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/decimal.h"
#include "core/key_position.h"
#include "core/window_walk.h"
#include "platform/file_io.h"
#include "project_version.h"
#include "tools/collide_keys.h"
#include "tools/key_text.h"

namespace {


// A printf format, not plain text: its one %s receives the searcher names, and any further percent
// sign would have to be doubled.
constexpr char kUsage[] =
    "Usage: collide_keys SEARCHER N [--window KEYS]\n"
    "\n"
    "Finds the keys behind a searcher's collision line \"Keys being hashed N; ...\".\n"
    "N is the finding worker's counter, so the key it hashed is N - t for its\n"
    "thread t, one of eight candidates. Each is hashed as SEARCHER hashes it;\n"
    "then every key of a window around them is, on all cores, and every key whose\n"
    "76 table bits (bits 0..27 of h1, 16..63 of h2) equal a candidate's is\n"
    "printed with its position, its bits and both full hashes, and the verdict\n"
    "for the pair: a full 128-bit collision or the table bits only.\n"
    "\n"
    "  SEARCHER      %s\n"
    "  N             a counter of a collision line: a positive multiple of 8\n"
    "  --window KEYS walk KEYS keys before the first candidate and KEYS after the\n"
    "                last (default: 2^34 before, 2^30 after); clipped at the\n"
    "                enumeration's ends. Workers drift apart over a long run:\n"
    "                collide_report --keys LOGS gives each collision a window\n"
    "                that covers how far the log shows they can have drifted\n"
    "  --help        print this text\n"
    "  --version     print the program's version\n"
    "\n"
    "Numbers are decimal digits with no sign and no leading zero. Progress goes\n"
    "to standard error.\n"
    "\n"
    "Exit status: 0 when a key was found (or a candidate's zero fingerprint\n"
    "explains the line), 4 when no key of the window agrees with a candidate\n"
    "(not found within the window), 1 when the walk could not run, 2 for a bad\n"
    "command line, 3 when standard output could not be written.\n";

std::string searcher_names(const KeysSearcher* searchers, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i) names += (i == 0 ? "" : ", ") + std::string(searchers[i].name);
  return names;
}

// Returns the status so that a caller can return the call itself; reason and usage both go to
// stderr, which keeps stdout for results.
int usage_error(const std::string& reason, const KeysSearcher* searchers, size_t count) {
  std::fprintf(stderr, "collide_keys: %s\n", reason.c_str());
  std::fprintf(stderr, kUsage, searcher_names(searchers, count).c_str());
  return kKeysUsageStatus;
}

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown. The clamp compares as unsigned
  // before the cast, so the result never exceeds kMaxWindowThreads.
  if (n == 0) return kThreadCount;
  return n > static_cast<unsigned>(kMaxWindowThreads) ? kMaxWindowThreads : static_cast<int>(n);
}

}  // namespace

int output_status(int status) {
  // The flush comes first because buffered text may fail only when it is written out; ferror then
  // also catches an earlier print that failed, as its flag stays set.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "collide_keys: cannot write standard output\n");
  return kKeysOutputFailedStatus;
}

int collide_keys_main(int argc, char** argv, const KeysSearcher* searchers, size_t searcher_count) {
  use_binary_stdout();
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  std::vector<std::string> positional;
  // Kept apart from the value, so that a given 0 is not mistaken for an absent option.
  bool window_given = false;
  uint64_t window = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::printf(kUsage, searcher_names(searchers, searcher_count).c_str());
      return output_status(kKeysFoundStatus);
    }
    if (arg == "--version") {
      std::printf("collide_keys %s\n", kProjectVersion);
      return output_status(kKeysFoundStatus);
    }
    if (arg == "--window" || arg.rfind("--window=", 0) == 0) {
      if (window_given) return usage_error("--window is given twice", searchers, searcher_count);
      std::string value;
      if (arg == "--window") {
        if (i + 1 >= args.size()) return usage_error("--window needs a number of keys", searchers, searcher_count);
        value = args[++i];
      } else {
        value = arg.substr(9);
      }
      if (!parse_decimal(value, window))
        return usage_error("--window '" + value + "' is not a decimal number of keys (no sign or leading zeros)",
                           searchers, searcher_count);
      window_given = true;
      continue;
    }
    // A lone "-" passes on as a positional argument, while "-8" is reported as an unknown option,
    // not as a bad N.
    if (arg.size() > 1 && arg[0] == '-')
      return usage_error("unknown option '" + arg + "'", searchers, searcher_count);
    positional.push_back(arg);
  }
  if (positional.size() != 2)
    return usage_error(positional.size() < 2 ? "needs a searcher and a counter N" : "too many arguments", searchers,
                       searcher_count);

  const KeysSearcher* searcher = nullptr;
  for (size_t i = 0; i < searcher_count; ++i)
    if (positional[0] == searchers[i].name) searcher = &searchers[i];
  if (searcher == nullptr)
    return usage_error("unknown searcher '" + positional[0] + "' (known: " +
                           searcher_names(searchers, searcher_count) + ")",
                       searchers, searcher_count);

  // A searcher prints only counters of keys it hashed: c = position + t with
  // c a multiple of 8, t in 0..7, so 8 <= c <= total + 7.
  const uint64_t total = enumeration_key_count(searcher->key_bits);
  uint64_t counter = 0;
  const std::string& n = positional[1];
  if (!parse_decimal(n, counter))
    return usage_error("N '" + n + "' is not a decimal counter (no sign or leading zeros)", searchers,
                       searcher_count);
  // Zero needs its own test, as 0 % 8 is 0 too. From here on counter is at least 8.
  if (counter == 0 || counter % kThreadCount != 0)
    return usage_error("N " + n + " is no counter a searcher prints: those are positive multiples of 8",
                       searchers, searcher_count);
  // The subtraction cannot wrap after the check above, and it avoids adding 7 to total. With a
  // total of 2791840427095840, that counter itself passes, but 2791840427095848 leaves
  // 2791840427095841 and is rejected.
  if (counter - (kThreadCount - 1) > total)
    return usage_error("N " + n + " is beyond the enumeration of " + std::to_string(total) + " keys", searchers,
                       searcher_count);

  LocateRequest request{};
  request.searcher = searcher->name;
  request.hash128_name = searcher->hash128_name;
  request.counter = counter;
  // One given number serves both sides. Large values need no check here: locate_collisions
  // compares them with the keys available on that side and clips before it subtracts or adds.
  request.keys_before = window_given ? window : kDefaultKeysBefore;
  request.keys_after = window_given ? window : kDefaultKeysAfter;
  request.thread_count = hardware_threads();
  return searcher->locate(request);
}
