// Writes the logs of a search cut into N slices, as a benchmark of
// collide_report over many logs needs them: DIR/collide_spooky.slice-K-of-N.log
// for every K, each cut short after its workers' first keys (a few dozen
// lines: what the report keeps of a log does not grow with its length), and
// every 1000th with a collision. Also DIR/logs.txt, the list of their names.
//   write_slice_logs DIR N
#include <cstdio>
#include <fstream>
#include <string>

#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/formats/slice_file_name.h"
#include "lib/keys/key_position.h"
#include "testkit/logs/synthetic_log.h"

namespace {

constexpr uint64_t kKeysShown = 8 * 16;  // each worker's first 16 keys: slice counts 2^0 to 2^4
constexpr uint64_t kCollisionEvery = 1000;

}  // namespace

int main(int argc, char** argv) {
  uint64_t n = 0;
  if (argc != 3 || !parse_decimal(argv[2], n)) {
    std::fprintf(stderr, "usage: write_slice_logs DIR N\n");
    return kExitUsage;
  }
  const std::string dir = argv[1];
  std::ofstream list(dir + "/logs.txt", std::ios::binary);
  for (uint64_t k = 0; k < n; ++k) {
    const SliceRange range = slice_range(k, n, kEnumerationKeys);
    std::vector<uint64_t> collisions;
    if (k % kCollisionEvery == 0) collisions.push_back((range.first + 64 + 7) / 8 * 8);
    const std::string name = slice_file_name("collide_spooky", k, n, kLogFileSuffix);
    std::ofstream(dir + "/" + name, std::ios::binary)
        << synthetic_slice_log({"collide_spooky", k, n, kEnumerationKeys, range.first + kKeysShown - 1, collisions});
    list << name << "\n";
  }
  return list.flush() ? 0 : 1;
}
