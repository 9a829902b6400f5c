// A searcher's command line. With no arguments a searcher searches the whole
// enumeration of its own family and reads no argument at all; arguments ask
// for another family (--key-bytes L, --max-bits S), one slice of the
// enumeration (--slice K/N), the plan of a sliced run (--slices N) or of one
// slice (--slice K/N --plan), a sample of the hashes (--pairs DIR), --help
// or --version, by the rules of lib/cli/command_line.h.
// Everything but the search itself is done here, before any table exists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/cli/command_line.h"
#include "lib/formats/sample_file_format.h"
#include "lib/keys/key_family.h"
#include "lib/keys/key_position.h"

// The searchers' options; collide_plugin adds its own to them.
extern const std::span<const OptionSpec> kSearcherOptions;

enum class SearcherAction { kWholeSearch, kSlice, kPlanSlice, kListSlices, kHelp, kVersion, kRefused };

// The sampled-pairs file of --pairs DIR [--pairs-bits D].
struct SamplingOptions {
  bool enabled = false;  // --pairs DIR was given
  std::string dir;
  int bits = kPairsDefaultBits;
};

struct SearcherCommand {
  SearcherAction action = SearcherAction::kWholeSearch;
  KeyFamily family = kDefaultFamily;  // of --key-bytes and --max-bits, else the program's own
  uint64_t k = 0;      // slice K of --slice K/N
  uint64_t n = 0;      // N of --slice K/N and --slices N
  SamplingOptions pairs;  // with a search only (the whole search or --slice K/N)
  std::string reason;  // kRefused: why, in one line
};

// What `line`, read with kSearcherOptions (and maybe more), asks a searcher
// whose own family is `own` to do; its other options are the caller's.
SearcherCommand searcher_command(const CommandLine& line, const KeyFamily& own);

// `args` are the arguments after the program's name.
SearcherCommand parse_searcher_command(const std::vector<std::string>& args, const KeyFamily& own);

// Carries out --slices, --slice K/N --plan, --help, --version and a refusal,
// for the searcher `name` whose own family is `own`; returns the exit status.
// A plan of another family than kDefaultFamily begins with the family line.
int run_searcher_command(const SearcherCommand& command, const char* name, const KeyFamily& own);

// Prints the first line of a search of `family` when it is not
// kDefaultFamily ("key family: ..."), and flushes it. False when it could
// not be written (a message then went to standard error).
bool print_family_line(const KeyFamily& family, const char* name);

// Prints the first line of slice k of n of `family`, "slice K/N of NAME: keys
// FIRST to LAST of TOTAL (COUNT keys)", and flushes it. False when it could
// not be written (a message then went to standard error).
bool print_slice_first_line(uint64_t k, uint64_t n, const char* name, const KeyFamily& family);

struct SampleWriter;

// The searches a program can run: on its own family, fixed when it is
// built, the whole search, a slice, and either with the sampled-pairs file
// (lib/search/sampling_plan.h); and on the family of the command line
// (g_run_time_family), where the program has that plan.
struct SearcherSearches {
  KeyFamily own_family;
  int (*run_whole)();
  int (*run_slice)(const SliceRange& slice);
  // The whole search (slice null) or one slice, into `writer`, already open.
  int (*run_sampling)(const SliceRange* slice, SampleWriter& writer);
  // The whole search (slice null) or one slice of g_run_time_family, with
  // the record file when `writer` is not null. Null for a program that
  // searches its own family only: it refuses any other.
  int (*run_family)(const SliceRange* slice, SampleWriter* writer);
  // Before a search of another family than its own, before anything is
  // written: the hash's check at that family's length. False, with the
  // reason on standard error, when it fails (status kExitFailure). Null:
  // none to run.
  bool (*check_family)(const KeyFamily& family) = nullptr;
};

// Carries out a search command of `command` (the whole search or --slice
// K/N) once everything before it is printed: the record file of --pairs
// is created first (status kExitFailure when it cannot be), `before` runs
// (the plug-in's line; false: kExitOutputFailure), then come the family's
// line and a slice's first line, and the search.
int run_searcher_search(const SearcherCommand& command, const char* name, const std::string& plugin_line,
                        bool (*before)(), const SearcherSearches& searches);

// A searcher started with arguments: reads and checks them, carries out
// everything but a search itself, and runs the search they ask for.
// Arguments that ask for the whole search of the own family without
// --pairs (only "--") run searches.run_whole. `name` is the searcher's.
int run_searcher_arguments(int argc, char** argv, const char* name, const SearcherSearches& searches);
