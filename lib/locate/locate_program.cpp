#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lib/cli/decimal.h"
#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/locate/locate_program.h"
#include "lib/platform/file_io.h"
#include "lib/search/window_walk.h"
#include "project_version.h"

namespace {


constexpr char kUsage[] =
    "Usage: collide_keys SEARCHER N [--window KEYS]\n"
    "       collide_keys --hash-library LIBRARY N [--window KEYS]\n"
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
    "  --hash-library LIBRARY\n"
    "                collide_plugin's search with the hash of LIBRARY (as its\n"
    "                --hash takes it: your own code, loaded from that path alone)\n"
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
    "command line or a refused library, 3 when standard output could not be\n"
    "written.\n";

std::string searcher_names(const KeysSearcher* searchers, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i) names += (i == 0 ? "" : ", ") + std::string(searchers[i].name);
  return names;
}

int usage_error(const std::string& reason, const KeysSearcher* searchers, size_t count) {
  std::fprintf(stderr, "collide_keys: %s\n", reason.c_str());
  std::fprintf(stderr, kUsage, searcher_names(searchers, count).c_str());
  return kKeysUsageStatus;
}

int hardware_threads() {
  const unsigned n = std::thread::hardware_concurrency();
  if (n == 0) return kThreadCount;
  return n > static_cast<unsigned>(kMaxWindowThreads) ? kMaxWindowThreads : static_cast<int>(n);
}

}  // namespace

int output_status(int status) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "collide_keys: cannot write standard output\n");
  return kKeysOutputFailedStatus;
}

int collide_keys_main(int argc, char** argv, const KeysSearcher* searchers, size_t searcher_count,
                      const KeysLibrarySearcher* library) {
  use_binary_stdout();
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  std::vector<std::string> positional;
  bool window_given = false;
  uint64_t window = 0;
  bool library_given = false;
  std::string library_path;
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
    if (library != nullptr && (arg == "--hash-library" || arg.rfind("--hash-library=", 0) == 0)) {
      if (library_given) return usage_error("--hash-library is given twice", searchers, searcher_count);
      if (arg == "--hash-library") {
        if (i + 1 >= args.size()) return usage_error("--hash-library needs a LIBRARY", searchers, searcher_count);
        library_path = args[++i];
      } else {
        library_path = arg.substr(15);
      }
      if (library_path.empty()) return usage_error("--hash-library needs a LIBRARY", searchers, searcher_count);
      library_given = true;
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-')
      return usage_error("unknown option '" + arg + "'", searchers, searcher_count);
    positional.push_back(arg);
  }
  const size_t wanted = library_given ? 1 : 2;
  if (positional.size() != wanted)
    return usage_error(positional.size() < wanted ? (library_given ? "needs a counter N" : "needs a searcher and a counter N")
                                                  : "too many arguments",
                       searchers, searcher_count);
  if (library_given) positional.insert(positional.begin(), library->searcher.name);

  const KeysSearcher* searcher = library_given ? &library->searcher : nullptr;
  for (size_t i = 0; i < searcher_count && !library_given; ++i)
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
  if (counter == 0 || counter % kThreadCount != 0)
    return usage_error("N " + n + " is no counter a searcher prints: those are positive multiples of 8",
                       searchers, searcher_count);
  if (counter - (kThreadCount - 1) > total)
    return usage_error("N " + n + " is beyond the enumeration of " + std::to_string(total) + " keys", searchers,
                       searcher_count);

  if (library_given) {
    std::string error;
    if (!library->load(library_path, &error)) {
      std::fprintf(stderr, "collide_keys: %s\n", error.c_str());
      return kKeysUsageStatus;
    }
  }
  LocateRequest request{};
  request.searcher = searcher->name;
  if (library_given) request.hash128_hash = "--hash-library " + library_path;
  else if (searcher->hash128_name != nullptr) request.hash128_hash = std::string("--hash ") + searcher->hash128_name;
  request.counter = counter;
  request.keys_before = window_given ? window : kDefaultKeysBefore;
  request.keys_after = window_given ? window : kDefaultKeysAfter;
  request.thread_count = hardware_threads();
  return searcher->locate(request);
}
