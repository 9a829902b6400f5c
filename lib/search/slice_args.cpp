/*
 * Turns a searcher's command line into a SearcherCommand and carries it out. searcher_command
 * settles the key family first, because its key count bounds N, then checks the slice options,
 * --plan and the record-file options; the first complaint comes back as kRefused with its reason.
 * run_searcher_arguments sends searches to run_searcher_search and the rest to
 * run_searcher_command, which prints and returns a status. run_searcher_search opens the record
 * file, prints and flushes the opening lines, and only then calls the matching function of
 * SearcherSearches, so a failed output stops the program before the search begins.
 */
#include "lib/search/slice_args.h"

#include <cstdio>
#include <string>

#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/formats/log_lines.h"
#include "lib/keys/family_options.h"
#include "lib/keys/key_position.h"
#include "lib/platform/file_io.h"
#include "lib/search/builtin_plan.h"
#include "lib/search/pairs_args.h"
#include "lib/search/search.h"

namespace {

// Built when the program starts, because it joins this file's options to the family's. A null
// value name marks an option that takes no value.
const std::vector<OptionSpec> kSearcherOptionTable = [] {
  std::vector<OptionSpec> table = {
      {"--slice", "K/N"}, {"--slices", "N"}, {"--plan", nullptr}, {"--pairs", "DIR"}, {"--pairs-bits", "D"}};
  table.insert(table.end(), kSearchFamilyOptions.begin(), kSearchFamilyOptions.end());
  return table;
}();

// Starts from a fresh command, so nothing parsed before the complaint is carried along with it.
SearcherCommand refuse(const std::string& reason) {
  SearcherCommand command;
  command.action = SearcherAction::kRefused;
  command.reason = reason;
  return command;
}

// N of --slice or --slices: 1 <= n <= total.
bool check_slice_count(const std::string& shown, uint64_t n, uint64_t total, std::string& reason) {
  if (n == 0) {
    reason = shown + ": N must be at least 1";
    return false;
  }
  // More slices than keys would leave some slice without a key: 10 keys cannot fill 11 slices.
  if (n > total) {
    reason = shown + ": N must be at most " + std::to_string(total) + ", the number of keys";
    return false;
  }
  return true;
}

// Checks the form first, then N against the key count, then K against N. For "3/8" the slash is at
// index 1, giving K = 3 and N = 8; "8/8" is refused, since the last slice is 7/8.
SearcherCommand parse_slice(const std::string& value, uint64_t total) {
  const std::string shown = "--slice " + value;
  const size_t slash = value.find('/');
  SearcherCommand command;
  // The slash test must come first: npos + 1 wraps to 0, so without it both substr calls would
  // return the whole text and "5" would be read as 5/5.
  if (slash == std::string::npos || !parse_decimal(value.substr(0, slash), command.k) ||
      !parse_decimal(value.substr(slash + 1), command.n))
    return refuse(shown + ": expected K/N, two decimal numbers without sign or leading zeros");
  if (!check_slice_count(shown, command.n, total, command.reason)) return refuse(command.reason);
  if (command.k >= command.n) return refuse(shown + ": K must be less than N (slices are numbered 0 to N - 1)");
  command.action = SearcherAction::kSlice;
  return command;
}

// Applies the same bounds to N as parse_slice, so each N accepted here can also be used with
// --slice.
SearcherCommand parse_slices(const std::string& value, uint64_t total) {
  const std::string shown = "--slices " + value;
  SearcherCommand command;
  if (!parse_decimal(value, command.n)) return refuse(shown + ": expected N, a decimal number without sign or leading zeros");
  if (!check_slice_count(shown, command.n, total, command.reason)) return refuse(command.reason);
  command.action = SearcherAction::kListSlices;
  return command;
}

// The usage, with this searcher's name and own family.
std::string searcher_usage(const char* name, const KeyFamily& own) {
  // Widened to match %llu, as uint64_t is a different type on some platforms.
  const unsigned long long total = family_key_count(own);
  // The conversions are filled strictly by position, so a change to one here needs the same change
  // at the same place in the argument list below.
  constexpr char kFormat[] =
      "Usage: %s                search the whole enumeration\n"
      "       %s --slice K/N    search slice K of N\n"
      "       %s --slices N     print the ranges of N slices\n"
      "       %s --slice K/N --plan  print the range of slice K of N\n"
      "       %s [--slice K/N] --pairs DIR [--pairs-bits D]  search, and keep a sample\n"
      "       %s --help | --version\n"
      "and each of the first five with --key-bytes L --max-bits S for another family\n"
      "\n"
      "Searches the %d-byte keys with 1 to %d of their %d bits set (%llu keys)\n"
      "for collisions of the hash under test, with %d workers and a 1.5 GiB\n"
      "table, and prints its progress and every collision on standard output.\n"
      "\n"
      "  --key-bytes L  the keys of L bytes instead (1 <= L <= %d)\n"
      "  --max-bits S   with 1 to S of their bits set (1 <= S <= 8L, and the\n"
      "               family at most 2^63 - 8 keys: %d bits at %d bytes);\n"
      "               either one alone keeps the other's value above. The\n"
      "               first line of the output then names the family\n"
      "  --max-keys N   in place of --max-bits: as many bits set as keep the\n"
      "               family within N keys\n"
      "  --slice K/N  search only slice K (0 <= K < N) of the keys cut into N\n"
      "               contiguous slices in the order of the walk,\n"
      "               1 <= N <= %llu; the first line names the slice\n"
      "               and its key positions\n"
      "  --slices N   print the N slices' ranges, one line each, and exit\n"
      "  --plan       with --slice K/N: print only that slice's first line, and exit\n"
      "  --pairs DIR  also write every hashed key whose hash has its top D bits of\n"
      "               h1 zero, its position and hash, to DIR/%s.pairs (a slice:\n"
      "               DIR/%s.slice-K-of-N.pairs), for collide_pairs: collisions\n"
      "               between keys however far apart\n"
      "  --pairs-bits D  the sampled bits, %d <= D <= %d (default %d): one key in 2^D\n"
      "  -h, --help   print this text\n"
      "  --version    print the program's name and version\n"
      "Options with a value take it as --opt VALUE or --opt=VALUE.\n"
      "\n"
      "Exit status: %d when the search is done (\"all done\"), %d when its table,\n"
      "a worker or the record file could not be set up, %d when standard output\n"
      "or the record file cannot be written, %d for a bad command line.\n";
  // One lambda serves both the measuring and the writing call, so their arguments cannot drift
  // apart.
  const auto format = [&](char* to, size_t size) {
    return std::snprintf(to, size, kFormat, name, name, name, name, name, name, own.key_bytes, own.max_bits,
                         family_key_bits(own), total, kThreadCount, kKeyBytes, largest_max_bits(kKeyBytes), kKeyBytes,
                         total, name, name, kPairsMinBits,
                         kPairsMaxBits, kPairsDefaultBits,
                         kExitSuccess, kExitFailure, kExitOutputFailure, kExitUsage);
  };
  // With a null buffer of size 0, snprintf writes nothing and returns the length needed, without
  // the terminating zero.
  const int length = format(nullptr, 0);
  if (length <= 0) return "";
  // One character more than the length, for the zero that snprintf writes; the resize below drops
  // it again. A length of 5 takes 6 characters, then 5.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  format(text.data(), text.size());
  text.resize(static_cast<size_t>(length));
  return text;
}

// Flushes standard output; on a failure says so on standard error.
bool flushed(const char* name) {
  // The error flag is tested too: an earlier printf may have failed and left nothing for this
  // flush to write.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: could not write to standard output\n", name);
  return false;
}

// Returns false when the line could not be written.
bool print_slice_line(uint64_t k, uint64_t n, const char* name, uint64_t total) {
  // Both ends of the range belong to it, hence the + 1 in the count: positions 1 to 10 are 10 - 1
  // + 1 = 10 keys.
  const SliceRange range = slice_range(k, n, total);
  return std::printf(kSliceFirstLineFormat,
                     static_cast<unsigned long long>(k), static_cast<unsigned long long>(n), name,
                     static_cast<unsigned long long>(range.first), static_cast<unsigned long long>(range.last),
                     static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(range.last - range.first + 1)) >= 0;
}

// The family line where there is one: false when it could not be written.
bool print_family_line_unflushed(const KeyFamily& family) {
  // The default family has no line, and printing nothing counts as success.
  if (family == kDefaultFamily) return true;
  return std::printf(kFamilyLineFormat, family.key_bytes, family.max_bits,
                     static_cast<unsigned long long>(family_key_count(family))) >= 0;
}

// The lines go out in buffer-fulls (the Windows runtime writes a pipe line by
// line otherwise): a plan of a million slices is printed in a moment. A write
// that fails stops the list.
int print_slice_list(uint64_t n, const char* name, const KeyFamily& family) {
  // Must run before anything is printed to stdout, as the C library requires. The null pointer
  // lets the library provide the 64 KiB buffer.
  std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 16);
  const uint64_t total = family_key_count(family);
  bool written = print_family_line_unflushed(family);
  for (uint64_t k = 0; written && k < n; ++k) written = print_slice_line(k, n, name, total);
  // `written` need not be consulted: a failed write leaves the stream's error flag set, and
  // flushed tests it.
  return flushed(name) ? 0 : kExitOutputFailure;
}

}  // namespace

// A view of the table, not a copy. It must stay below the table's definition, because variables in
// one file are initialised in the order they are defined.
const std::span<const OptionSpec> kSearcherOptions = kSearcherOptionTable;

// Only reads and checks: nothing is printed or opened here. `own` supplies the family, or the part
// of it that the command line leaves out.
SearcherCommand searcher_command(const CommandLine& line, const KeyFamily& own) {
  SearcherCommand command;
  command.family = own;
  // Help and version come before the other checks here, so a stray operand or a bad slice does not
  // hide them. Help wins when both are given.
  if (line.help || line.version) {
    command.action = line.help ? SearcherAction::kHelp : SearcherAction::kVersion;
    return command;
  }
  if (!line.operands.empty()) return refuse("unexpected argument '" + line.operands.front() + "'");
  // Kept in a local variable, because parse_slice and parse_slices below replace the whole
  // command.
  KeyFamily family = own;
  if (!read_search_family_options(line, own, &family, &command.reason)) return refuse(command.reason);
  const uint64_t total = family_key_count(family);
  const std::string* slice = option_value(line, "--slice");
  const std::string* slices = option_value(line, "--slices");
  if (slice != nullptr && slices != nullptr) return refuse("give --slice K/N or --slices N, not both");
  if (slice != nullptr) command = parse_slice(*slice, total);
  if (slices != nullptr) command = parse_slices(*slices, total);
  // Leaves with the parser's own reason, before the steps below can overwrite the refused action.
  if (command.action == SearcherAction::kRefused) return command;
  // --plan: one slice's line, checked as the slice itself is, at any N (the
  // whole --slices plan of a large N takes long to print).
  if (option_given(line, "--plan")) {
    if (slice == nullptr) return refuse("--plan goes with --slice K/N");
    // Replaces the kSlice that parse_slice set but keeps its K and N. --slices with --plan never
    // gets here, because `slice` is null then.
    command.action = SearcherAction::kPlanSlice;
  }
  // Must follow the slice parsing, whose assignment to `command` would discard the pairs settings.
  if (!read_pairs_options(line, &command.pairs, &command.reason)) return refuse(command.reason);
  // Listing slices or planning one hashes no key, so there would be nothing to record.
  if (command.pairs.enabled && command.action != SearcherAction::kWholeSearch &&
      command.action != SearcherAction::kSlice)
    return refuse("--pairs goes with a search only (the whole search or --slice K/N)");
  // Stored last, since the commands that the slice parsers return do not carry the family.
  command.family = family;
  return command;
}

// Errors of form found by parse_command_line and errors of meaning found by searcher_command reach
// the caller alike, as a kRefused command.
SearcherCommand parse_searcher_command(const std::vector<std::string>& args, const KeyFamily& own) {
  CommandLine line;
  std::string reason;
  if (!parse_command_line(args, kSearcherOptions, line, reason)) return refuse(reason);
  return searcher_command(line, own);
}

// Sets binary mode itself, because a search does not pass through run_searcher_command. Returns
// true only when the line was both printed and flushed.
bool print_family_line(const KeyFamily& family, const char* name) {
  use_binary_stdout();
  const bool printed = print_family_line_unflushed(family);
  // The flush is called first, so its message on standard error appears even when the printing had
  // already failed.
  return flushed(name) && printed;
}

// Uses the same print_slice_line as --plan and --slices, so a search announces its range exactly
// as the plan listed it.
bool print_slice_first_line(uint64_t k, uint64_t n, const char* name, const KeyFamily& family) {
  use_binary_stdout();
  const bool printed = print_slice_line(k, n, name, family_key_count(family));
  return flushed(name) && printed;
}

// Handles the actions that end without a search. Cases that return take their status from the
// function they call; those that break get it from the flush at the end.
int run_searcher_command(const SearcherCommand& command, const char* name, const KeyFamily& own) {
  use_binary_stdout();  // the same bytes on both builds
  switch (command.action) {
    case SearcherAction::kRefused:
      return refuse_command_line(name, command.reason);
    case SearcherAction::kHelp:
      return print_usage(name, searcher_usage(name, own));
    case SearcherAction::kVersion:
      return print_version(name);
    case SearcherAction::kListSlices:
      return print_slice_list(command.n, name, command.family);
    case SearcherAction::kPlanSlice:
      // A failed write shows in the flush below.
      if (print_family_line_unflushed(command.family))
        print_slice_line(command.k, command.n, name, family_key_count(command.family));
      break;
    case SearcherAction::kWholeSearch:
    case SearcherAction::kSlice:
      break;  // searches are the driver's
  }
  return flushed(name) ? kExitSuccess : kExitOutputFailure;
}

// Expects a command whose action is kWholeSearch or kSlice. The output order is fixed: whatever
// `before` prints, then the family line, then the slice line. `before` may be null; false from it
// is treated as an output failure.
int run_searcher_search(const SearcherCommand& command, const char* name, const std::string& plugin_line,
                        bool (*before)(), const SearcherSearches& searches) {
  const bool own = command.family == searches.own_family;
  // A null run_family means that this searcher can walk its own family only.
  if (!own && searches.run_family == nullptr)
    return refuse_command_line(name, "searches " + family_text(searches.own_family) + " only, not " +
                                         family_text(command.family));
  // check_family is optional, and is asked only about a family other than the searcher's own.
  if (!own && searches.check_family != nullptr && !searches.check_family(command.family)) return kExitFailure;
  // Lives in this frame while the search uses it by reference or pointer, so the search functions
  // must be finished with it when they return.
  SampleWriter writer;
  // Opened before the first line goes to standard output, so a file that cannot be created leaves
  // no opening lines of a search behind.
  if (command.pairs.enabled && !open_search_sample_file(command, name, plugin_line, writer)) return kExitFailure;
  if (before != nullptr && !before()) return kExitOutputFailure;
  if (!print_family_line(command.family, name)) return kExitOutputFailure;
  const bool slice = command.action == SearcherAction::kSlice;
  if (slice && !print_slice_first_line(command.k, command.n, name, command.family)) return kExitOutputFailure;
  SliceRange range{};
  if (slice) range = slice_range(command.k, command.n, family_key_count(command.family));
  // Null stands for the whole search; `range` stays zero then and must not be read.
  const SliceRange* part = slice ? &range : nullptr;
  if (!own) {
    // Set before the call, because run_family receives only the range and the writer, not the
    // family.
    g_run_time_family = command.family;
    return searches.run_family(part, command.pairs.enabled ? &writer : nullptr);
  }
  // Only the searcher's own family gets here. With a record file one function takes both cases,
  // told apart by `part`; without one, slice and whole search have a function each.
  if (command.pairs.enabled) return searches.run_sampling(part, writer);
  return slice ? searches.run_slice(range) : searches.run_whole();
}

int run_searcher_arguments(int argc, char** argv, const char* name, const SearcherSearches& searches) {
  std::vector<std::string> args = program_arguments(argc, argv);
  args.erase(args.begin());  // the program's own name
  const SearcherCommand command = parse_searcher_command(args, searches.own_family);
  if (command.action != SearcherAction::kSlice && command.action != SearcherAction::kWholeSearch)
    return run_searcher_command(command, name, searches.own_family);
  // A searcher started this way has no plug-in line and nothing to print ahead of the family line,
  // hence the empty text and the null `before`.
  return run_searcher_search(command, name, "", nullptr, searches);
}
