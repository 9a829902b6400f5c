/*
 * Checks the sampled-pairs options of a command line, and creates the record file with a header
 * that describes the search and its range.
 */
#include "lib/search/pairs_args.h"

#include <cstdint>
#include <cstdio>

#include "lib/cli/number.h"

bool read_pairs_options(const CommandLine& line, SamplingOptions* options, std::string* reason) {
  const std::string* dir = option_value(line, "--pairs");
  const std::string* bits = option_value(line, "--pairs-bits");
  if (bits != nullptr) {
    uint64_t value = 0;
    // The range is checked on the 64-bit value, before it is narrowed to int; a bad D is reported
    // even when --pairs is missing too.
    if (!parse_decimal(*bits, value) || value < kPairsMinBits || value > kPairsMaxBits) {
      *reason = "--pairs-bits " + *bits + ": D must be a decimal number from " + std::to_string(kPairsMinBits) +
                " to " + std::to_string(kPairsMaxBits);
      return false;
    }
    if (dir == nullptr) {
      *reason = "--pairs-bits needs --pairs DIR";
      return false;
    }
    options->bits = static_cast<int>(value);
  }
  if (dir != nullptr) {
    options->enabled = true;
    options->dir = *dir;
  }
  return true;
}

bool open_search_sample_file(const SearcherCommand& command, const char* name, const std::string& plugin_line,
                            SampleWriter& writer) {
  const bool slice = command.action == SearcherAction::kSlice;
  SampleFileHeader header;
  header.searcher = name;
  header.plugin_line = plugin_line;
  header.family = command.family;
  header.total = family_key_count(command.family);
  // A whole search is recorded as slice 0 of 1, so the range below is computed the same way for
  // both. The file path still gets the real flag, which tells a whole search from --slice 0/1.
  header.k = slice ? command.k : 0;
  header.n = slice ? command.n : 1;
  header.range = slice_range(header.k, header.n, header.total);
  header.bits = command.pairs.bits;
  std::string error;
  if (open_sample_writer(writer, sample_file_path(command.pairs.dir, name, slice, command.k, command.n), header,
                        &error))
    return true;
  std::fprintf(stderr, "%s: the record file of --pairs: %s\n", name, error.c_str());
  return false;
}
