// The sampled-pairs options of a searcher's command line, --pairs DIR and
// --pairs-bits D (lib/search/slice_args.h), and the record file they ask for.
#pragma once

#include <string>

#include "lib/cli/command_line.h"
#include "lib/search/sample_writer.h"
#include "lib/search/slice_args.h"

// Reads --pairs DIR and --pairs-bits D of `line` into *options. False, with
// the reason in one line in *reason, for D outside kPairsMinBits..
// kPairsMaxBits or --pairs-bits without --pairs.
bool read_pairs_options(const CommandLine& line, SamplingOptions* options, std::string* reason);

// Creates the record file of the search `command` asks for (the whole
// search or --slice K/N) in command.pairs.dir, its header naming `name`, the
// plug-in's log line (empty for none), the family, the range and D. On
// failure says why on standard error and returns false: the searcher then
// ends with kExitFailure, before its table exists.
bool open_search_sample_file(const SearcherCommand& command, const char* name, const std::string& plugin_line,
                            SampleWriter& writer);
