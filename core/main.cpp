// The process entry of every searcher; the program's hash_key decides which.
#include "core/driver.h"

namespace {
struct ShippedSearch {
  static constexpr int kKeyBits = ::kKeyBits;
  static Hash128 hash(const uint8_t* key, uint64_t length) { return hash_key(key, length); }
};
}  // namespace

int main() { return run_search<ShippedSearch>(); }
