// The process entry of every searcher; the program's hash_key decides which.
#include "core/driver.h"

namespace {
struct ShippedSearch {
  static constexpr int kKeyBits = ::kKeyBits;
  static Hash128 hash(const uint8_t* key, uint64_t length) { return hash_key(key, length); }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    hash_key_batch(parent, length, flip_bits, count, out);
  }
  static void prepare() { prepare_hash_key(); }
};
}  // namespace

int main() { return run_search<ShippedSearch>(); }
