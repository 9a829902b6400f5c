/*
 * Runs the searcher whose hash comes from a shared library. The command line is parsed with the
 * common searcher options plus --hash, turned into a SearcherCommand, and then goes one of three
 * ways: refusals and the version are answered at once, plans of slices are printed, and anything
 * else is searched. The library is loaded after the command is known, because its check takes the
 * family from there, and before plugin_log_line is used, since that line names the library. A
 * library is optional for a plan and required for a search.
 */
#include "lib/search/plugin_args.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lib/cli/command_line.h"
#include "lib/cli/exit_status.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/platform/file_io.h"
#include "lib/search/pairs_args.h"
#include "lib/search/search.h"
#include "lib/search/slice_args.h"

namespace {

// The limits in this text are written out by hand: read_pairs_options takes the range of D from
// kPairsMinBits and kPairsMaxBits, and a change there does not reach the help.
constexpr char kUsage[] =
    "Usage: collide_plugin --hash LIBRARY               search the whole enumeration\n"
    "       collide_plugin --hash LIBRARY --slice K/N   search slice K of N\n"
    "       collide_plugin --slices N                   print the ranges of N slices\n"
    "       collide_plugin --slice K/N --plan           print the range of slice K of N\n"
    "       collide_plugin --hash LIBRARY [--slice K/N] --pairs DIR [--pairs-bits D]\n"
    "                                                   search, and keep a sample\n"
    "       collide_plugin --help | --version\n"
    "and each but the last with --key-bytes L --max-bits S for another family\n"
    "\n"
    "The search of collide_spooky and the other searchers on a hash of your own,\n"
    "built into the shared library LIBRARY against collide128/hash_plugin.h. The\n"
    "library is your code running in this process: it is loaded from that path\n"
    "alone (a bare name means ./NAME), and checked before the search starts; its\n"
    "batch form is checked against its single-key form on a sample of the\n"
    "search's batches too (collide128/hash_plugin.h says what and when). The\n"
    "first line of the output names the library, its hash and the XXH3-128 digest\n"
    "of its file; a slice's own first line follows it. --slices and --plan with\n"
    "--hash print that line first too.\n"
    "\n"
    "  --hash LIBRARY  the library: a .so (a .dll on Windows) built against\n"
    "                  collide128/hash_plugin.h\n"
    "  --key-bytes L   search the keys of L bytes (1 <= L <= 400; default 400)\n"
    "  --max-bits S    with 1 to S of their bits set (default 5; 1 <= S <= 8L,\n"
    "                  and the family at most 2^63 - 8 keys); the library is\n"
    "                  checked at that length too, and the first line after\n"
    "                  the library's names the family\n"
    "  --max-keys N    in place of --max-bits: as many bits set as keep the\n"
    "                  family within N keys\n"
    "  --slice K/N     search only slice K (0 <= K < N) of the keys cut into N\n"
    "                  contiguous slices in the order of the walk\n"
    "  --slices N      print the N slices' ranges, one line each, and exit\n"
    "  --plan          with --slice K/N: print only that slice's first line, and exit\n"
    "  --pairs DIR     also write every hashed key whose hash has its top D bits of\n"
    "                  h1 zero, its position and hash, to DIR/collide_plugin.pairs\n"
    "                  (a slice: DIR/collide_plugin.slice-K-of-N.pairs), for\n"
    "                  collide_pairs: collisions between keys however far apart\n"
    "  --pairs-bits D  the sampled bits, 8 <= D <= 36 (default 20): one key in 2^D\n"
    "  -h, --help      print this text\n"
    "  --version       print the program's name and version\n"
    "Options with a value take it as --opt VALUE or --opt=VALUE.\n"
    "\n"
    "Exit status: 0 when the search is done (\"all done\"), 1 when its table,\n"
    "a worker or the record file could not be set up, 3 when standard output or\n"
    "the record file cannot be written, 5 when the library's batch form gave\n"
    "another hash than its single-key form during the search (it stopped at\n"
    "once), 64 for a bad command line or a refused library.\n";

constexpr OptionSpec kHashOption = {"--hash", "LIBRARY"};

// The searchers' options and --hash.
std::vector<OptionSpec> plugin_options() {
  // A copy is extended, so the common table stays without --hash and this program alone adds it.
  std::vector<OptionSpec> table(kSearcherOptions.begin(), kSearcherOptions.end());
  table.push_back(kHashOption);
  return table;
}

// Prints the line that names the library; false, with a message on
// standard error, when it could not be written.
bool print_plugin_line() {
  // Set before the first byte is written, so that the line ends in a bare newline on Windows as
  // well.
  use_binary_stdout();
  const bool printed = std::printf("%s\n", plugin_log_line().c_str()) >= 0;
  // A short line may only reach the buffer in printf, so the flush is what shows a full disk or a
  // closed pipe; the stream's error flag catches a failure that neither call returned.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout) && printed) return true;
  std::fprintf(stderr, "%s: could not write to standard output\n", kPluginSearcherName);
  return false;
}

}  // namespace

int run_plugin_program(int argc, char** argv, const SearcherSearches& searches) {
  std::vector<std::string> args = program_arguments(argc, argv);
  args.erase(args.begin());  // the program's own name
  CommandLine line;
  std::string reason;
  if (!parse_command_line(args, plugin_options(), line, reason))
    return refuse_command_line(kPluginSearcherName, reason);
  // Help is answered before searcher_command judges the options' values and before --hash is asked
  // for.
  if (line.help) return print_usage(kPluginSearcherName, kUsage);
  const SearcherCommand command = searcher_command(line, searches.own_family);
  // These end here, ahead of the check for --hash, so --version works without a library.
  if (command.action == SearcherAction::kRefused || command.action == SearcherAction::kVersion)
    return run_searcher_command(command, kPluginSearcherName, searches.own_family);
  // The plan needs no hash; given one, it is checked here too, so that the
  // slice scripts, which ask for the plan first, refuse a bad library at once.
  const std::string* library = option_value(line, kHashOption.name);
  const bool plan = command.action == SearcherAction::kListSlices || command.action == SearcherAction::kPlanSlice;
  if (library == nullptr && !plan)
    return refuse_command_line(kPluginSearcherName, "needs --hash LIBRARY, the shared library of the hash under test");
  std::string error;
  // The family is part of what the library is checked against, so it must be settled first; a
  // refused library ends with the same status as a bad command line.
  if (library != nullptr && !load_plugin_hash(*library, command.family, &error)) {
    std::fprintf(stderr, "%s: %s\n", kPluginSearcherName, error.c_str());
    return kExitUsage;
  }
  if (plan) {
    // With a library, the plan begins as the search does: the slice scripts
    // tell the hash of a run, and of its logs, by that line.
    if (library != nullptr && !print_plugin_line()) return kExitOutputFailure;
    return run_searcher_command(command, kPluginSearcherName, searches.own_family);
  }
  // Only a search with a loaded library gets here. The line is passed twice: as text made now, and
  // as the function that prints it, which is left for run_searcher_search to call.
  return run_searcher_search(command, kPluginSearcherName, plugin_log_line(), print_plugin_line, searches);
}
