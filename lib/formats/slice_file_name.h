// The names of a slice's files, SEARCHER.slice-K-of-N followed by the
// file's suffix: .log for its log (the slice scripts write it), .times for
// when it ran (the scripts too), .pairs (kPairsFileSuffix) for its record
// file, which the searcher names itself. A report places a file that holds
// nothing by its name. The scripts build and match the same names from
// these pieces (bin/slice-constants.sh, which the build writes from this
// header).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char kSliceFileMiddle[] = ".slice-";
inline constexpr char kSliceFileOf[] = "-of-";
inline constexpr char kLogFileSuffix[] = ".log";
inline constexpr char kTimesFileSuffix[] = ".times";

// SEARCHER.slice-K-of-N followed by `suffix`.
std::string slice_file_name(std::string_view searcher, uint64_t k, uint64_t n, std::string_view suffix);

struct SliceFileName {
  std::string searcher;
  uint64_t k = 0, n = 0;
};

// The slice that the last part of `path` (after its last '/' or '\') names,
// a name that ends in `suffix`: false for any other name, and for K not
// below N. K and N are decimal as printf prints them.
bool parse_slice_file_name(std::string_view path, std::string_view suffix, SliceFileName& name);
