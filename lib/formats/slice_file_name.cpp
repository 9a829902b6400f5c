/*
 * Builds a slice's file name and takes one apart again, both with the same fixed pieces, so the
 * two agree on the form.
 */
#include "lib/formats/slice_file_name.h"

#include "lib/cli/number.h"

std::string slice_file_name(std::string_view searcher, uint64_t k, uint64_t n, std::string_view suffix) {
  std::string name(searcher);
  name += kSliceFileMiddle + std::to_string(k) + kSliceFileOf + std::to_string(n);
  name += suffix;
  return name;
}

bool parse_slice_file_name(std::string_view path, std::string_view suffix, SliceFileName& name) {
  constexpr std::string_view middle_text = kSliceFileMiddle, of_text = kSliceFileOf;
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (!path.ends_with(suffix)) return false;
  path.remove_suffix(suffix.size());
  // The last such piece counts, so a searcher's name may hold one itself: "a.slice-b.slice-2-of-8"
  // gives "a.slice-b", 2 and 8.
  const size_t middle = path.rfind(middle_text);
  if (middle == std::string_view::npos || middle == 0) return false;
  const std::string_view numbers = path.substr(middle + middle_text.size());
  const size_t of = numbers.find(of_text);
  if (of == std::string_view::npos) return false;
  uint64_t k = 0, n = 0;
  // K counts from 0: 7-of-8 passes, 8-of-8 does not.
  if (!parse_decimal(numbers.substr(0, of), k) || !parse_decimal(numbers.substr(of + of_text.size()), n) || k >= n)
    return false;
  name = {std::string(path.substr(0, middle)), k, n};
  return true;
}
