// The window walk of collide_keys: each searcher's hash over a window of the
// enumeration with the batch kernels and the candidate compare, no table, on
// eight threads (as many as a searcher's workers) and on every core (as
// collide_keys runs it), and the time a default window takes at that rate.
// The machine is shared and noisy: each figure is the best of --rounds.
//
//   bench_window_walk [--keys N] [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/cli/exit_status.h"
#include "lib/cli/number.h"
#include "lib/hashes/registry.h"
#include "lib/locate/locate_collisions.h"
#include "lib/search/window_walk.h"

namespace {

// Where the window starts: deep in the 5-bit keys, as nearly every window is.
constexpr uint64_t kWindowFirst = uint64_t{1} << 36;
constexpr double kDefaultWindowKeys = 17179869184.0 + 1073741824.0 + 8.0;  // 2^34 + 2^30 + 8 candidates
constexpr int kMaxRounds = 1000;

template <class Plan>
double keys_per_second(uint64_t keys, int threads) {
  // Candidates that no key matches, so the figure is the walk's and the compare's.
  LocateCandidate candidates[kThreadCount] = {};
  LocateProgress progress;
  progress.next_report_ms = INT64_MAX;  // no progress lines while measuring
  progress.window_keys = keys;
  std::vector<CandidateMatcher> matchers(static_cast<size_t>(threads));
  for (CandidateMatcher& m : matchers) {
    m.candidates = candidates;
    m.candidate_count = kThreadCount;
    m.family = Plan::kFamily;
    for (int c = 0; c < kThreadCount; ++c) {
      m.slots[c] = 0xFFFFFFFFu;  // no h1 has these 28 bits above bit 27
      m.fingerprints[c] = 0;
    }
    m.unpublished = 0;
    m.progress = &progress;
  }
  const auto start = std::chrono::steady_clock::now();
  progress.start = start;
  if (!walk_window<Plan>(kWindowFirst, kWindowFirst + keys - 1, threads, matchers.data())) {
    std::fprintf(stderr, "bench_window_walk: could not start %d threads\n", threads);
    std::exit(1);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return static_cast<double>(keys) / seconds;
}

struct Row {
  const char* name;
  double (*rate)(uint64_t keys, int threads);
  void (*prepare)();
};

}  // namespace

int main(int argc, char** argv) {
  uint64_t keys = uint64_t{1} << 30;
  int rounds = 3;
  uint64_t round_count = static_cast<uint64_t>(rounds);
  for (int i = 1; i < argc; ++i) {
    const bool keys_option = std::strcmp(argv[i], "--keys") == 0;
    if ((!keys_option && std::strcmp(argv[i], "--rounds") != 0) || i + 1 >= argc) {
      std::fprintf(stderr, "usage: bench_window_walk [--keys N] [--rounds N]\n");
      return kExitUsage;
    }
    if (!parse_decimal(argv[++i], keys_option ? keys : round_count)) {
      std::fprintf(stderr, "bench_window_walk: %s takes a decimal number, not \"%s\"\n", argv[i - 1], argv[i]);
      return kExitUsage;
    }
  }
  if (keys == 0 || round_count == 0 || round_count > kMaxRounds) {
    std::fprintf(stderr, "bench_window_walk: --keys takes a positive number, --rounds one from 1 to %d\n", kMaxRounds);
    return kExitUsage;
  }
  rounds = static_cast<int>(round_count);
  const int cores = std::min<int>(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())),
                                  kMaxWindowThreads);
#define COLLIDE128_WINDOW_ROW(name) \
  {"collide_" #name, keys_per_second<collide_##name::Plan<kDefaultFamily>>, collide_##name::prepare_hash_key},
  const Row rows[] = {COLLIDE128_FOR_EACH_HASH(COLLIDE128_WINDOW_ROW)};
#undef COLLIDE128_WINDOW_ROW
  std::printf("window walk, %llu keys per measurement, best of %d\n", static_cast<unsigned long long>(keys), rounds);
  std::printf("| searcher | keys/s, %d threads | keys/s, %d threads | default window (2^34 + 2^30 keys) |\n",
              kThreadCount, cores);
  std::printf("|---|---|---|---|\n");
  for (const Row& row : rows) {
    row.prepare();
    double eight = 0, all = 0;
    // In turn, so that a burst of load hits both alike.
    for (int r = 0; r < rounds; ++r) {
      eight = std::max(eight, row.rate(keys, kThreadCount));
      all = std::max(all, row.rate(keys, cores));
    }
    std::printf("| `%s` | %.3g | %.3g | %.0f s |\n", row.name, eight, all, kDefaultWindowKeys / all);
    std::fflush(stdout);
  }
  return 0;
}
