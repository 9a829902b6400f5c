#include "lib/search/slice_args.h"

#include <cstdio>

#include "lib/cli/decimal.h"
#include "lib/formats/log_lines.h"
#include "lib/keys/key_position.h"
#include "lib/platform/file_io.h"
#include "lib/search/pairs_args.h"
#include "lib/search/search.h"
#include "project_version.h"

namespace {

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
  if (n > total) {
    reason = shown + ": N must be at most " + std::to_string(total) + ", the number of keys";
    return false;
  }
  return true;
}

SearcherCommand parse_slice(const std::string& shown, const std::string& value, uint64_t total) {
  const size_t slash = value.find('/');
  SearcherCommand command;
  if (slash == std::string::npos || !parse_decimal(value.substr(0, slash), command.k) ||
      !parse_decimal(value.substr(slash + 1), command.n))
    return refuse(shown + ": expected K/N, two decimal numbers without sign or leading zeros");
  if (!check_slice_count(shown, command.n, total, command.reason)) return refuse(command.reason);
  if (command.k >= command.n) return refuse(shown + ": K must be less than N (slices are numbered 0 to N - 1)");
  command.action = SearcherAction::kSlice;
  return command;
}

SearcherCommand parse_slices(const std::string& shown, const std::string& value, uint64_t total) {
  SearcherCommand command;
  if (!parse_decimal(value, command.n)) return refuse(shown + ": expected N, a decimal number without sign or leading zeros");
  if (!check_slice_count(shown, command.n, total, command.reason)) return refuse(command.reason);
  command.action = SearcherAction::kListSlices;
  return command;
}

void print_usage(FILE* to, const char* name, int key_bits) {
  const unsigned long long total = enumeration_key_count(key_bits);
  std::fprintf(to,
               "Usage: %s                search the whole enumeration\n"
               "       %s --slice K/N    search slice K of N\n"
               "       %s --slices N     print the ranges of N slices\n"
               "       %s --slice K/N --plan  print the range of slice K of N\n"
               "       %s [--slice K/N] --pairs DIR [--pairs-bits D]  search, and keep a sample\n"
               "       %s --help | --version\n"
               "\n"
               "Searches the %d-byte keys with 1 to %d of their %d bits set (%llu keys)\n"
               "for collisions of the hash under test, with %d workers and a 1.5 GiB\n"
               "table, and prints its progress and every collision on standard output.\n"
               "\n"
               "  --slice K/N  search only slice K (0 <= K < N) of the keys cut into N\n"
               "               contiguous slices in the order of the walk,\n"
               "               1 <= N <= %llu; the first line names the slice\n"
               "               and its key positions\n"
               "  --slices N   print the N slices' ranges, one line each, and exit\n"
               "  --plan       after --slice K/N: print only that slice's first line, and exit\n"
               "  --pairs DIR  also write every hashed key whose hash has its top D bits of\n"
               "               h1 zero, its position and hash, to DIR/%s.pairs (a slice:\n"
               "               DIR/%s.slice-K-of-N.pairs), for collide_pairs: collisions\n"
               "               between keys however far apart\n"
               "  --pairs-bits D  the sampled bits, %d <= D <= %d (default %d): one key in 2^D\n"
               "  --help       print this text\n"
               "  --version    print the program's name and version\n"
               "\n"
               "Exit status: 0 when the search is done (\"all done\"), 1 when its table,\n"
               "a worker or the record file could not be set up, 2 for a bad command line,\n"
               "3 when standard output or the record file cannot be written.\n",
               name, name, name, name, name, name, key_bits / 8, kMaxSetBits, key_bits, total, kThreadCount, total,
               name, name, kPairsMinBits, kPairsMaxBits, kPairsDefaultBits);
}

// Flushes standard output; on a failure says so on standard error.
bool flushed(const char* name) {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "%s: could not write to standard output\n", name);
  return false;
}

// Returns false when the line could not be written.
bool print_slice_line(uint64_t k, uint64_t n, const char* name, uint64_t total) {
  const SliceRange range = slice_range(k, n, total);
  return std::printf(kSliceFirstLineFormat,
                     static_cast<unsigned long long>(k), static_cast<unsigned long long>(n), name,
                     static_cast<unsigned long long>(range.first), static_cast<unsigned long long>(range.last),
                     static_cast<unsigned long long>(total),
                     static_cast<unsigned long long>(range.last - range.first + 1)) >= 0;
}

// The lines go out in buffer-fulls (the Windows runtime writes a pipe line by
// line otherwise): a plan of a million slices is printed in a moment. A write
// that fails stops the list.
int print_slice_list(uint64_t n, const char* name, int key_bits) {
  std::setvbuf(stdout, nullptr, _IOFBF, size_t{1} << 16);
  const uint64_t total = enumeration_key_count(key_bits);
  for (uint64_t k = 0; k < n; ++k)
    if (!print_slice_line(k, n, name, total)) break;
  return flushed(name) ? 0 : kOutputFailureStatus;
}

}  // namespace

SearcherCommand parse_searcher_command(const std::vector<std::string>& args, uint64_t total) {
  if (args.empty()) return SearcherCommand{};
  const std::string& option = args[0];
  const size_t equals = option.find('=');
  const std::string name = option.substr(0, equals);
  const bool takes_value = name == "--slice" || name == "--slices";
  if (!takes_value && name != "--help" && name != "--version")
    return refuse("unknown argument '" + option + "'");
  if (!takes_value && equals != std::string::npos) return refuse(name + " takes no value");

  std::string value;
  size_t used = 1;
  if (takes_value) {
    if (equals != std::string::npos) {
      value = option.substr(equals + 1);
    } else if (args.size() > 1) {
      value = args[1];
      used = 2;
    } else {
      return refuse(name + " needs a value (" + (name == "--slice" ? "K/N" : "N") + ")");
    }
  }
  // --plan after --slice K/N: one slice's line, checked as the slice itself is,
  // at any N (the whole --slices plan of a large N takes long to print).
  const bool plan = name == "--slice" && args.size() > used && args[used] == "--plan";
  if (plan && args.size() > used + 1) return refuse("unexpected argument '" + args[used + 1] + "' after --plan");
  if (args.size() > used && !plan) return refuse("unexpected argument '" + args[used] + "' after " + name);

  const std::string shown = name + " " + value;
  if (name == "--slice") {
    SearcherCommand command = parse_slice(shown, value, total);
    if (plan && command.action == SearcherAction::kSlice) command.action = SearcherAction::kPlanSlice;
    return command;
  }
  if (name == "--slices") return parse_slices(shown, value, total);
  SearcherCommand command;
  command.action = name == "--help" ? SearcherAction::kHelp : SearcherAction::kVersion;
  return command;
}

bool print_slice_first_line(uint64_t k, uint64_t n, const char* name, int key_bits) {
  use_binary_stdout();
  const bool printed = print_slice_line(k, n, name, enumeration_key_count(key_bits));
  return flushed(name) && printed;
}

int run_searcher_command(const SearcherCommand& command, const char* name, int key_bits) {
  use_binary_stdout();  // the same bytes on both builds
  switch (command.action) {
    case SearcherAction::kRefused:
      std::fprintf(stderr, "%s: %s\n", name, command.reason.c_str());
      print_usage(stderr, name, key_bits);
      return kUsageStatus;
    case SearcherAction::kHelp:
      print_usage(stdout, name, key_bits);
      break;
    case SearcherAction::kVersion:
      std::printf("%s %s\n", name, kProjectVersion);
      break;
    case SearcherAction::kListSlices:
      return print_slice_list(command.n, name, key_bits);
    case SearcherAction::kPlanSlice:
      print_slice_line(command.k, command.n, name, enumeration_key_count(key_bits));
      break;  // a failed write shows in the flush below
    case SearcherAction::kWholeSearch:
    case SearcherAction::kSlice:
      break;  // searches are the driver's
  }
  return flushed(name) ? 0 : kOutputFailureStatus;
}

int run_searcher_arguments(int argc, char** argv, const char* name, int key_bits,
                           int (*run_slice)(const SliceRange& slice), RunPairsSearchFn run_pairs) {
  std::vector<std::string> args = program_arguments(argc, argv);
  args.erase(args.begin());  // the program's own name
  const uint64_t total = enumeration_key_count(key_bits);
  PairsOptions pairs;
  const SearcherCommand command = parse_search_command(args, total, &pairs);
  if (command.action != SearcherAction::kSlice && command.action != SearcherAction::kWholeSearch)
    return run_searcher_command(command, name, key_bits);
  PairsWriter writer;
  if (pairs.enabled && !open_search_pairs_file(pairs, command, name, "", key_bits, writer)) return kSetupFailureStatus;
  const bool slice = command.action == SearcherAction::kSlice;
  if (slice && !print_slice_first_line(command.k, command.n, name, key_bits)) return kOutputFailureStatus;
  const SliceRange range = slice ? slice_range(command.k, command.n, total) : SliceRange{1, total};
  if (pairs.enabled) return run_pairs(slice ? &range : nullptr, writer);
  return slice ? run_slice(range) : run_searcher_command(command, name, key_bits);
}
