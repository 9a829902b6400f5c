// The names that the slice scripts and the searchers give a slice's files:
// SEARCHER.slice-K-of-N.log for its log, SEARCHER.slice-K-of-N.pairs for its
// record file. A report places a file that holds nothing by its name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kLogFileSuffix[] = ".log";

struct SliceFileName {
  std::string searcher;
  uint64_t k = 0, n = 0;
};

// The slice that the last part of `path` (after its last '/' or '\') names,
// a name that ends in `suffix`: false for any other name, and for K not
// below N. K and N are decimal as printf prints them.
bool parse_slice_file_name(std::string_view path, std::string_view suffix, SliceFileName& name);
