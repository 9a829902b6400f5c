#include "lib/formats/slice_file_name.h"

#include "lib/cli/number.h"

namespace {

constexpr std::string_view kMiddle = ".slice-", kOf = "-of-";

}  // namespace

bool parse_slice_file_name(std::string_view path, std::string_view suffix, SliceFileName& name) {
  const size_t slash = path.find_last_of("/\\");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (!path.ends_with(suffix)) return false;
  path.remove_suffix(suffix.size());
  const size_t middle = path.rfind(kMiddle);
  if (middle == std::string_view::npos || middle == 0) return false;
  const std::string_view numbers = path.substr(middle + kMiddle.size());
  const size_t of = numbers.find(kOf);
  if (of == std::string_view::npos) return false;
  uint64_t k = 0, n = 0;
  if (!parse_decimal(numbers.substr(0, of), k) || !parse_decimal(numbers.substr(of + kOf.size()), n) || k >= n)
    return false;
  name = {std::string(path.substr(0, middle)), k, n};
  return true;
}
