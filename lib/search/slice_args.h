// A searcher's command line. With no arguments a searcher searches the whole
// enumeration and reads no argument at all; arguments ask for one slice of it
// (--slice K/N), the plan of a sliced run (--slices N) or of one slice
// (--slice K/N --plan), a sample of the hashes (--pairs DIR), --help or
// --version, by the rules of lib/cli/command_line.h.
// Everything but the search itself is done here, before any table exists.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lib/cli/command_line.h"
#include "lib/formats/pairs_format.h"
#include "lib/keys/key_position.h"

// The searchers' options; collide_plugin adds its own to them.
extern const std::span<const OptionSpec> kSearcherOptions;

enum class SearcherAction { kWholeSearch, kSlice, kPlanSlice, kListSlices, kHelp, kVersion, kRefused };

// The sampled-pairs file of --pairs DIR [--pairs-bits D].
struct PairsOptions {
  bool enabled = false;  // --pairs DIR was given
  std::string dir;
  int bits = kPairsDefaultBits;
};

struct SearcherCommand {
  SearcherAction action = SearcherAction::kWholeSearch;
  uint64_t k = 0;      // slice K of --slice K/N
  uint64_t n = 0;      // N of --slice K/N and --slices N
  PairsOptions pairs;  // with a search only (the whole search or --slice K/N)
  std::string reason;  // kRefused: why, in one line
};

// What `line`, read with kSearcherOptions (and maybe more), asks a searcher
// to do; its other options are the caller's. `total` is the number of keys
// of the enumeration, the largest N there can be.
SearcherCommand searcher_command(const CommandLine& line, uint64_t total);

// `args` are the arguments after the program's name.
SearcherCommand parse_searcher_command(const std::vector<std::string>& args, uint64_t total);

// Carries out --slices, --slice K/N --plan, --help, --version and a refusal, for the searcher
// `name` whose keys have `key_bits` bits; returns the exit status.
int run_searcher_command(const SearcherCommand& command, const char* name, int key_bits);

// Prints the first line of slice k of n, "slice K/N of NAME: keys FIRST to
// LAST of TOTAL (COUNT keys)", and flushes it. False when it could not be
// written (a message then went to standard error).
bool print_slice_first_line(uint64_t k, uint64_t n, const char* name, int key_bits);

// A search that writes the sampled-pairs file (lib/search/pairs_plan.h): the
// whole search (slice null) or one slice, into `writer`, already open.
using RunPairsSearchFn = int (*)(const SliceRange* slice, struct PairsWriter& writer);

// A searcher started with arguments: reads and checks them, carries out
// everything but a search itself, and for --slice K/N prints the slice's
// first line and returns run_slice(its range), the status of that search.
// With --pairs DIR it first creates the record file (status kExitFailure
// when it cannot), then runs run_pairs instead. Arguments that ask for the
// whole search without --pairs (only "--") run run_whole. `name` is the
// searcher's, `key_bits` the bits of its keys.
int run_searcher_arguments(int argc, char** argv, const char* name, int key_bits, int (*run_whole)(),
                           int (*run_slice)(const SliceRange& slice), RunPairsSearchFn run_pairs);
