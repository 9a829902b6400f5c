// Whole-search benchmark: each searcher's real worker pipeline (the walk, the
// batch kernels, the prefetched probes of the 1.5 GiB table) with eight
// workers, stopped after a fixed number of hashed keys per worker, beside
// the two limits it cannot beat:
//   compute limit: eight workers walking and hashing the same keys, no table;
//   table limit:   eight threads probing random slots with the same probe code.
// When probes cannot overlap hashing (prefetches that stall on TLB misses),
// the costs add and the bound is 1 / (1 / compute + 1 / table); where they
// overlap, the smaller limit is the ceiling.
//
// The machine is shared and noisy: every figure is the best of --rounds
// measurements, taken in turn so that a burst of load hits all alike.
//
//   bench_search [--json] [--keys-per-worker N] [--rounds N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/driver.h"
#include "core/table.h"
#include "core/worker.h"
#include "hashes/batch.h"
#include "hashes/searcher_hash_keys.h"
#include "platform/platform.h"


namespace {

struct Searcher {
  const char* name;
  Hash128 (*hash)(const uint8_t*, uint64_t);
  void (*hash_batch)(const uint8_t*, uint64_t, const uint32_t*, size_t, Hash128*);
  void (*prepare)();
  const char* kernel;
};

const Searcher* g_searcher = nullptr;
uint64_t g_keys_per_worker = uint64_t{1} << 24;
int g_rounds = 3;

// Each worker counts the keys it has hashed and jumps out of its walk at the
// first batch past its budget (the walk has no stopping point of its own).
thread_local uint64_t t_hashed = 0;
thread_local std::jmp_buf t_budget_spent;

template <bool kProbe>
struct BudgetPlan {
  static constexpr int kKeyBits = ::kKeyBits;
  static constexpr bool kProbesTable = kProbe;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    ++t_hashed;
    return g_searcher->hash(key, length);
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    if (t_hashed >= g_keys_per_worker) std::longjmp(t_budget_spent, 1);
    t_hashed += count;
    g_searcher->hash_batch(parent, length, flip_bits, count, out);
  }
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs keys_done(t) on kThreadCount threads at once and returns the keys they
// report done, per second of wall-clock time.
template <class Body>
double keys_per_second_on_all_threads(Body keys_done) {
  std::vector<uint64_t> done(kThreadCount);
  std::vector<std::thread> threads;
  Clock::time_point start = Clock::now();
  for (int t = 0; t < kThreadCount; ++t) threads.emplace_back([&, t] { done[t] = keys_done(t); });
  for (std::thread& thread : threads) thread.join();
  double elapsed = seconds_since(start);
  uint64_t total = 0;
  for (uint64_t d : done) total += d;
  return double(total) / elapsed;
}

// Keys per second of eight workers running the walk of Plan on the table.
template <class Plan>
double run_workers(SearchTable table) {
  std::vector<WorkerArgs> args(kThreadCount);
  for (int t = 0; t < kThreadCount; ++t) args[t] = {table, t};
  return keys_per_second_on_all_threads([&](int t) {
    t_hashed = 0;
    if (setjmp(t_budget_spent) == 0) search_worker<Plan>(&args[t]);
    return t_hashed;
  });
}

// Keys per second of eight threads probing random hashes in batches of the
// searchers' largest size, through the searchers' own probe code, with its
// own prefetching and nothing to hide behind. The hashes
// are drawn before the clock starts; each pass over them first XORs in a new
// random pair, so no pass finds the fingerprints the last one stored.
double run_table_limit(SearchTable table) {
  constexpr size_t kBatchesPerPass = 2048;
  constexpr size_t kHashesPerPass = kBatchesPerPass * kMaxBatchKeys;
  std::vector<std::vector<Hash128>> hashes(kThreadCount);
  for (int t = 0; t < kThreadCount; ++t) {
    std::mt19937_64 random(uint64_t(t) + 1);
    hashes[t].resize(kHashesPerPass);
    for (Hash128& h : hashes[t]) h = {random(), random()};
  }
  return keys_per_second_on_all_threads([&](int t) {
    std::mt19937_64 random(uint64_t(t) + 100);
    LastLevelBatch batch;
    WorkerState state{};
    state.table = table;
    state.thread_index = t;
    state.batch = &batch;
    // Counters strictly between two powers of two: no progress line.
    uint64_t counter = (uint64_t{1} << 50) + kThreadCount;
    uint64_t done = 0;
    while (done < g_keys_per_worker) {
      const uint64_t mix1 = random(), mix2 = random();
      for (Hash128& h : hashes[t]) h = {h.h1 ^ mix1, h.h2 ^ mix2};
      for (size_t at = 0; at < kHashesPerPass && done < g_keys_per_worker; at += kMaxBatchKeys) {
        ProbeQueue& queue = batch.queue;
        std::memcpy(queue.hashes, hashes[t].data() + at, kMaxBatchKeys * sizeof(Hash128));
        for (size_t i = 0; i < kMaxBatchKeys; ++i, counter += kThreadCount) queue.counters[i] = counter;
        queue.count = kMaxBatchKeys;
        queue.prefetched = 0;
        probe_queued(state, queue, kMaxBatchKeys);
        done += kMaxBatchKeys;
      }
    }
    return done;
  });
}

struct Figures {
  const Searcher* searcher;
  double search, compute, table;
  double additive_bound() const { return 1.0 / (1.0 / compute + 1.0 / table); }
  double smaller_limit() const { return compute < table ? compute : table; }
};

std::string processor_name() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpuinfo, line))
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown";
}

// The searchers' lines go where a user's would; the benchmark's own report
// must not drown in them, so they are sent to /dev/null while it measures.
struct QuietStdout {
  int saved;
  QuietStdout() {
    std::fflush(stdout);
    saved = dup(1);
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    close(null_fd);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
  }
};

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) {
      json = true;
    } else if (std::strcmp(argv[i], "--keys-per-worker") == 0 && i + 1 < argc) {
      g_keys_per_worker = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      g_rounds = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: bench_search [--json] [--keys-per-worker N] [--rounds N]\n");
      return 2;
    }
  }
  if (g_keys_per_worker == 0 || g_rounds <= 0) {
    std::fprintf(stderr, "bench_search: --keys-per-worker and --rounds take a positive number\n");
    return 2;
  }

  output_lock_init();
  // The searchers' own table set-up, huge pages and clearing included.
  TableBlock** blocks = static_cast<TableBlock**>(std::malloc(kBlockCount * sizeof(TableBlock*)));
  TableBlock* region = nullptr;
  if (blocks == nullptr || !allocate_table<BudgetPlan<true>>(blocks, &region)) {
    std::fprintf(stderr, "bench_search: no memory for the 1.5 GiB table\n");
    return 1;
  }
  SearchTable table = blocks;

  const char* spooky_kernel = select_spooky_batch().name;
  const Searcher searchers[] = {
      {"collide_spooky", hash_key_spooky, hash_key_batch_spooky, prepare_hash_key_spooky, spooky_kernel},
      {"collide_spooky_xxh3", hash_key_spooky_xxh3, hash_key_batch_spooky_xxh3, prepare_hash_key_spooky_xxh3,
       spooky_kernel},
      {"collide_aes", hash_key_aes, hash_key_batch_aes, prepare_hash_key_aes, select_aes_batch().name},
  };
  std::vector<Figures> figures;
  {
    QuietStdout quiet;
    // Every measurement starts on a cleared table, as a search does.
    auto clear_table = [&] {
      for (int i = 0; i < kBlockCount; ++i) clear_block(blocks[i]);
    };
    for (const Searcher& s : searchers) figures.push_back({&s, 0, 0, 0});
    for (int round = 0; round < g_rounds; ++round) {
      for (Figures& f : figures) {
        f.searcher->prepare();
        g_searcher = f.searcher;
        clear_table();
        f.search = std::max(f.search, run_workers<BudgetPlan<true>>(table));
        f.compute = std::max(f.compute, run_workers<BudgetPlan<false>>(table));
        clear_table();
        f.table = std::max(f.table, run_table_limit(table));
      }
    }
  }

  const std::string cpu = processor_name();
  const unsigned cores = std::thread::hardware_concurrency();
  if (json) {
    std::printf(
        "{\"processor\": \"%s\", \"logical_cores\": %u, \"huge_page_table\": %s, \"keys_per_worker\": %llu, "
        "\"rounds\": %d, \"searchers\": [",
        cpu.c_str(), cores, region != nullptr ? "true" : "false", (unsigned long long)g_keys_per_worker, g_rounds);
    for (size_t i = 0; i < figures.size(); ++i) {
      const Figures& f = figures[i];
      std::printf(
          "%s{\"name\": \"%s\", \"kernel\": \"%s\", \"keys_per_second\": %.0f, \"compute_limit\": %.0f, "
          "\"table_limit\": %.0f, \"additive_bound\": %.0f, \"ratio_to_additive_bound\": %.3f, "
          "\"ratio_to_smaller_limit\": %.3f}",
          i ? ", " : "", f.searcher->name, f.searcher->kernel, f.search, f.compute, f.table, f.additive_bound(),
          f.search / f.additive_bound(), f.search / f.smaller_limit());
    }
    std::printf("]}\n");
  } else {
    std::printf("processor: %s, %u logical cores; table on %s; %llu keys per worker, 8 workers, best of %d\n",
                cpu.c_str(), cores, region != nullptr ? "huge pages (one mapping)" : "heap blocks",
                (unsigned long long)g_keys_per_worker, g_rounds);
    std::printf("%-20s %-8s %14s %14s %14s %9s %9s\n", "searcher", "kernel", "keys/s", "compute limit", "table limit",
                "/additive", "/smaller");
    for (const Figures& f : figures)
      std::printf("%-20s %-8s %14.4g %14.4g %14.4g %9.3f %9.3f\n", f.searcher->name, f.searcher->kernel, f.search,
                  f.compute, f.table, f.search / f.additive_bound(), f.search / f.smaller_limit());
  }
  release_table(blocks, region);
  return 0;
}
