// The sampled-pairs options of a searcher's command line: --pairs DIR and
// --pairs-bits D, taken out of the arguments wherever they stand; what
// remains is the searchers' command line as before (lib/search/slice_args.h).
#pragma once

#include <string>
#include <vector>

#include "lib/formats/pairs_format.h"
#include "lib/search/pairs_writer.h"
#include "lib/search/slice_args.h"

struct PairsOptions {
  bool enabled = false;  // --pairs DIR was given
  std::string dir;
  int bits = kPairsDefaultBits;
};

// Removes --pairs DIR (--pairs=DIR) and --pairs-bits D (--pairs-bits=D) from
// `args` into *options. False, with the reason in one line in *reason, for
// an option given twice or without its value, D outside
// kPairsMinBits..kPairsMaxBits, or --pairs-bits without --pairs.
bool take_pairs_options(std::vector<std::string>& args, PairsOptions* options, std::string* reason);

// The pairs options beside the rest of the command line: they go with a
// search only (the whole search or --slice K/N), not with --slices, --plan,
// --help or --version. Refuses `command` otherwise (the reason in it).
void check_pairs_command(const PairsOptions& options, SearcherCommand& command);

// The searchers' command line with the pairs options among its arguments
// (after the program's name): take_pairs_options, then
// parse_searcher_command on the rest, then check_pairs_command.
SearcherCommand parse_search_command(std::vector<std::string> args, uint64_t total, PairsOptions* options);

// Creates the record file of the search `command` asks for (the whole
// search or --slice K/N) in options.dir, its header naming `name`, the
// plug-in's log line (empty for none), the range and D. On failure says why
// on standard error and returns false: the searcher then ends with
// kSetupFailureStatus, before its table exists.
bool open_search_pairs_file(const PairsOptions& options, const SearcherCommand& command, const char* name,
                            const std::string& plugin_line, int key_bits, PairsWriter& writer);
