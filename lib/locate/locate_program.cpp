#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/cli/shell_quote.h"
#include "lib/keys/family_options.h"
#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/locate/locate_program.h"
#include "lib/platform/file_io.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/window_walk.h"
#include "project_version.h"

namespace {

constexpr char kProgram[] = "collide_keys";
constexpr OptionSpec kWindowOption = {"--window", "KEYS"};
constexpr OptionSpec kLibraryOption = {"--hash-library", "LIBRARY"};

constexpr char kUsage[] =
    "Usage: collide_keys SEARCHER N [--window KEYS] [--key-bytes L] [--max-bits S]\n"
    "       collide_keys --hash-library LIBRARY N [--window KEYS] [--key-bytes L]\n"
    "                    [--max-bits S]\n"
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
    "  --key-bytes L, --max-bits S\n"
    "                the family the search walked, as the searcher took them\n"
    "                (the first line of its log names it; default 400 bytes,\n"
    "                1 to 5 bits)\n"
    "  -h, --help    print this text\n"
    "  --version     print the program's version\n"
    "Options with a value take it as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "Numbers are decimal digits with no sign and no leading zero. Progress goes\n"
    "to standard error.\n"
    "\n"
    "Exit status: 0 when a key was found (or a candidate's zero fingerprint\n"
    "explains the line), 4 when no key of the window agrees with a candidate\n"
    "(not found within the window), 1 when the walk could not run, 3 when\n"
    "standard output could not be written, 5 when the library's batch form gave\n"
    "another hash than its single-key form during the walk (it stopped at once),\n"
    "64 for a bad command line or a refused library.\n";

std::string searcher_names(const KeysSearcher* searchers, size_t count) {
  std::string names;
  for (size_t i = 0; i < count; ++i) names += (i == 0 ? "" : ", ") + std::string(searchers[i].name);
  return names;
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
  return kExitOutputFailure;
}

int collide_keys_main(int argc, char** argv, const KeysSearcher* searchers, size_t searcher_count,
                      const KeysLibrarySearcher* library) {
  use_binary_stdout();
  std::vector<std::string> args = program_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  // --hash-library only where the program has a library searcher.
  std::vector<OptionSpec> table = {kWindowOption};
  table.insert(table.end(), kFamilyOptions.begin(), kFamilyOptions.end());
  if (library != nullptr) table.push_back(kLibraryOption);
  CommandLine line;
  std::string reason;
  if (!parse_command_line(args, table, line, reason)) return refuse_command_line(kProgram, reason);
  if (line.help) {
    std::printf(kUsage, searcher_names(searchers, searcher_count).c_str());
    return output_status(kExitSuccess);
  }
  if (line.version) return print_version(kProgram);
  uint64_t window = 0;
  const std::string* window_value = option_value(line, kWindowOption.name);
  if (window_value != nullptr && !parse_decimal(*window_value, window))
    return refuse_command_line(kProgram, "--window '" + *window_value +
                                             "' is not a decimal number of keys (no sign or leading zeros)");
  const std::string* library_path = option_value(line, kLibraryOption.name);
  const bool library_given = library_path != nullptr;
  std::vector<std::string>& positional = line.operands;
  const size_t wanted = library_given ? 1 : 2;
  if (positional.size() != wanted)
    return refuse_command_line(kProgram, positional.size() < wanted
                                             ? (library_given ? "needs a counter N" : "needs a searcher and a counter N")
                                             : "too many arguments");
  if (library_given) positional.insert(positional.begin(), library->searcher.name);

  const KeysSearcher* searcher = library_given ? &library->searcher : nullptr;
  for (size_t i = 0; i < searcher_count && !library_given; ++i)
    if (positional[0] == searchers[i].name) searcher = &searchers[i];
  if (searcher == nullptr)
    return refuse_command_line(kProgram, "unknown searcher '" + positional[0] + "' (known: " +
                                             searcher_names(searchers, searcher_count) + ")");
  KeyFamily family = searcher->family;
  if (!read_family_options(line, searcher->family, &family, &reason)) return refuse_command_line(kProgram, reason);
  if (family != searcher->family && searcher->locate_family == nullptr)
    return refuse_command_line(kProgram, std::string(searcher->name) + " searches " + family_text(searcher->family) +
                                             " only, not " + family_text(family));

  // A searcher prints only counters of keys it hashed: c = position + t with
  // c a multiple of 8, t in 0..7, so 8 <= c <= total + 7.
  const uint64_t total = family_key_count(family);
  uint64_t counter = 0;
  const std::string& n = positional[1];
  if (!parse_decimal(n, counter))
    return refuse_command_line(kProgram, "N '" + n + "' is not a decimal counter (no sign or leading zeros)");
  if (counter == 0 || counter % kThreadCount != 0)
    return refuse_command_line(kProgram,
                               "N " + n + " is no counter a searcher prints: those are positive multiples of 8");
  if (counter - (kThreadCount - 1) > total)
    return refuse_command_line(kProgram, "N " + n + " is beyond the enumeration of " + std::to_string(total) + " keys");

  if (library_given) {
    std::string error;
    if (!library->load(*library_path, family, &error)) {
      std::fprintf(stderr, "collide_keys: %s\n", error.c_str());
      return kExitUsage;
    }
  }
  LocateRequest request{};
  request.searcher = searcher->name;
  request.family = family;
  if (library_given) request.hash128_hash = "--hash-library " + shell_quoted(*library_path);
  else if (searcher->hash128_name != nullptr) request.hash128_hash = std::string("--hash ") + searcher->hash128_name;
  if (!request.hash128_hash.empty()) request.hash128_hash += family_options_text(family);
  request.counter = counter;
  request.keys_before = window_value != nullptr ? window : kDefaultKeysBefore;
  request.keys_after = window_value != nullptr ? window : kDefaultKeysAfter;
  request.thread_count = hardware_threads();
  if (family == searcher->family) return searcher->locate(request);
  g_run_time_family = family;
  return searcher->locate_family(request);
}
