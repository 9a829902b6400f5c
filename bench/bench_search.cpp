// Whole-search benchmark: each searcher's real worker pipeline (the walk, the
// batch kernels, the prefetched probes of the 1.5 GiB table) with eight
// workers, stopped after a fixed number of hashed keys per worker, beside
// the two limits it cannot beat:
//   compute limit: eight workers walking and hashing the same keys, no table
//                  (and worker 0 alone, for what eight lose together);
//   table limit:   eight threads probing random slots as fast as the table
//                  allows: hashes made in registers, one probe after another
//                  with a prefetch a fixed distance ahead, no batches (the
//                  best of a few distances and prefetch forms).
// Beside the table limit it reports the searchers' own probe path (the probe
// queue, its batches and prefetching) fed the same way, so that what the
// path itself costs shows.
// When probes cannot overlap hashing, the costs add and the bound is
// 1 / (1 / compute + 1 / table); where they overlap, the smaller limit is
// the ceiling.
//
// The machine is shared and noisy: every figure is the best of --rounds
// measurements, taken in turn so that a burst of load hits all alike.
//
//   bench_search [--json] [--keys-per-worker N] [--rounds N]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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

#include "core/decimal.h"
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

// Keys per second of worker 0 alone walking the plan (the compute limit of
// one thread, beside which the eight show what they lose together).
template <class Plan>
double run_one_worker(SearchTable table) {
  WorkerArgs args{table, 0};
  Clock::time_point start = Clock::now();
  t_hashed = 0;
  if (setjmp(t_budget_spent) == 0) search_worker<Plan>(&args);
  return double(t_hashed) / seconds_since(start);
}

// Keys per second of the batch kernel alone on one thread, fed batches of
// the sizes the walk makes first: the children of {3199, 3198, 3197, p},
// every eighth, for p from 3196 down (what one worker adds to it is the
// walk's own cost).
double run_kernel_alone() {
  uint8_t parent[kKeyBytes] = {};
  flip_key_bit(parent, kKeyBits - 1);
  flip_key_bit(parent, kKeyBits - 2);
  flip_key_bit(parent, kKeyBits - 3);
  uint32_t flip_bits[kMaxBatchKeys];
  Hash128 out[kMaxBatchKeys];
  uint64_t done = 0, sink = 0;
  uint32_t p = kKeyBits - 4;
  Clock::time_point start = Clock::now();
  while (done < g_keys_per_worker) {
    size_t count = 0;
    for (uint32_t j = 0; j < p; j += kThreadCount) flip_bits[count++] = p - 1 - j;
    if (count != 0) {
      flip_key_bit(parent, p);
      g_searcher->hash_batch(parent, kKeyBytes, flip_bits, count, out);
      flip_key_bit(parent, p);
      sink += out[count - 1].h1;
      done += count;
    }
    p = p == 0 ? kKeyBits - 4 : p - 1;
  }
  const double rate = double(done) / seconds_since(start);
  return sink == 1 ? 0 : rate;  // keeps the results alive
}

// The table limit's probes come from a generator in registers, so that
// nothing but the table is measured: no array of hashes to stream through,
// no batch whose first probes wait for DRAM.
struct HashSource {
  uint64_t state;
  uint64_t next_word() {  // splitmix64
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  Hash128 next() {
    const uint64_t h1 = next_word();
    return {h1, next_word()};
  }
};

// Counters strictly between two powers of two: no progress line.
constexpr uint64_t kQuietCounter = (uint64_t{1} << 50) + kThreadCount;

// Each measurement draws new hashes, so no pass finds the fingerprints an
// earlier one stored.
std::atomic<uint64_t> g_source_seed{1};
HashSource new_source() { return {g_source_seed.fetch_add(1) * 0x1000003ull}; }

// The plain loop: one probe after another with the slot of the probe
// `Distance` places later prefetched, the probe of the searchers' own form
// (probe_slot); its prefetch is theirs too (prefetch_slot, both lines of a
// slot that crosses one), or only the slot's first line.
template <size_t Distance, bool kBothLines>
uint64_t plain_probe_loop(SearchTable table) {
  static_assert((Distance & (Distance - 1)) == 0);
  auto prefetch = [](const TableBlock* slot) {
    if constexpr (kBothLines) prefetch_slot(slot);
    else __builtin_prefetch(slot, 1, 3);
  };
  HashSource source = new_source();
  Hash128 ahead[Distance];
  for (Hash128& h : ahead) {
    h = source.next();
    prefetch(slot_address(table, h));
  }
  uint64_t counter = kQuietCounter;
  for (uint64_t i = 0; i < g_keys_per_worker; ++i, counter += kThreadCount) {
    Hash128& h = ahead[i % Distance];
    probe_slot(slot_address(table, h), slot_fingerprint(h), counter);
    h = source.next();
    prefetch(slot_address(table, h));
  }
  return g_keys_per_worker;
}

// The searchers' probe path (hash_then_probe, batches of the largest size,
// the probe queue, its prefetching) fed by the same generator in place of a
// kernel.
uint64_t probe_path_loop(SearchTable table, int t) {
  HashSource source = new_source();
  LastLevelBatch batch;
  clear_probe_queue(batch.queue);
  WorkerState state{};
  state.table = table;
  state.thread_index = t;
  uint64_t counter = kQuietCounter;
  uint64_t done = 0;
  for (; done < g_keys_per_worker; done += kMaxBatchKeys, counter += kThreadCount * kMaxBatchKeys) {
    hash_then_probe(state, batch.queue, kMaxBatchKeys, counter, [&](Hash128* out) {
      for (size_t i = 0; i < kMaxBatchKeys; ++i) out[i] = source.next();
    });
  }
  drain_probe_queue(state, batch.queue);
  return done;
}

struct TableFigures {
  double limit = 0;         // the best plain loop
  size_t distance = 0;      // its prefetch distance
  bool both_lines = false;  // its prefetch form
  double probe_path = 0;    // the searchers' probe path
};

template <size_t Distance, bool kBothLines>
void measure_plain_loop(SearchTable table, TableFigures& f) {
  const double rate =
      keys_per_second_on_all_threads([&](int) { return plain_probe_loop<Distance, kBothLines>(table); });
  if (rate > f.limit) {
    f.limit = rate;
    f.distance = Distance;
    f.both_lines = kBothLines;
  }
}

// The table limit is the best of the plain loop's forms.
void measure_table(SearchTable table, TableFigures& f) {
  measure_plain_loop<16, true>(table, f);
  measure_plain_loop<32, true>(table, f);
  measure_plain_loop<64, true>(table, f);
  measure_plain_loop<128, true>(table, f);
  measure_plain_loop<32, false>(table, f);
  measure_plain_loop<64, false>(table, f);
  const double path = keys_per_second_on_all_threads([&](int t) { return probe_path_loop(table, t); });
  f.probe_path = std::max(f.probe_path, path);
}

struct Figures {
  const Searcher* searcher;
  double search = 0, compute = 0, compute_one = 0, kernel = 0;
};

double additive_bound(double compute, double table) { return 1.0 / (1.0 / compute + 1.0 / table); }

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

// A whole positive decimal number no larger than `most`: no sign, no
// exponent, nothing after the digits.
bool parse_count(const char* text, uint64_t most, uint64_t* value) {
  uint64_t v = 0;
  if (!parse_decimal(text, v) || v == 0 || v > most) return false;
  *value = v;
  return true;
}

constexpr const char* kUsage = "usage: bench_search [--json] [--keys-per-worker N] [--rounds N]\n";

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    // --name VALUE or --name=VALUE
    std::string name = argv[i];
    const char* value = nullptr;
    if (size_t equals = name.find('='); equals != std::string::npos) {
      value = argv[i] + equals + 1;
      name.resize(equals);
    }
    const bool keys = name == "--keys-per-worker", rounds = name == "--rounds";
    if (name == "--json" && value == nullptr) {
      json = true;
    } else if (keys || rounds) {
      if (value == nullptr && i + 1 < argc) value = argv[++i];
      uint64_t number = 0;
      if (value == nullptr) {
        std::fprintf(stderr, "bench_search: %s needs a number\n%s", name.c_str(), kUsage);
        return 2;
      }
      if (!parse_count(value, keys ? uint64_t{1} << 40 : 1000, &number)) {
        std::fprintf(stderr, "bench_search: %s takes a whole number from 1 to %s, not \"%s\"\n%s", name.c_str(),
                     keys ? "2^40" : "1000", value, kUsage);
        return 2;
      }
      if (keys) g_keys_per_worker = number;
      else g_rounds = static_cast<int>(number);
    } else {
      std::fprintf(stderr, "bench_search: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return 2;
    }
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

  const std::string cpu = processor_name();
  const unsigned cores = std::thread::hardware_concurrency();
  // The header first, so that a user sees at once what is being measured.
  if (json) {
    std::printf(
        "{\"processor\": \"%s\", \"logical_cores\": %u, \"huge_page_table\": %s, \"keys_per_worker\": %llu, "
        "\"rounds\": %d, ",
        cpu.c_str(), cores, region != nullptr ? "true" : "false", (unsigned long long)g_keys_per_worker, g_rounds);
  } else {
    std::printf("processor: %s, %u logical cores; table on %s; %llu keys per worker, 8 workers, best of %d\n",
                cpu.c_str(), cores, region != nullptr ? "huge pages (one mapping)" : "heap blocks",
                (unsigned long long)g_keys_per_worker, g_rounds);
  }
  std::fflush(stdout);

  const char* spooky_kernel = select_spooky_batch().name;
  const Searcher searchers[] = {
      {"collide_spooky", hash_key_spooky, hash_key_batch_spooky, prepare_hash_key_spooky, spooky_kernel},
      {"collide_spooky_xxh3", hash_key_spooky_xxh3, hash_key_batch_spooky_xxh3, prepare_hash_key_spooky_xxh3,
       spooky_kernel},
      {"collide_aes", hash_key_aes, hash_key_batch_aes, prepare_hash_key_aes, select_aes_batch().name},
  };
  std::vector<Figures> figures;
  TableFigures tables;
  {
    QuietStdout quiet;
    // Every search starts on a cleared table, as a real one does.
    auto clear_table = [&] {
      for (int i = 0; i < kBlockCount; ++i) clear_block(blocks[i]);
    };
    for (const Searcher& s : searchers) figures.push_back({&s});
    for (int round = 0; round < g_rounds; ++round) {
      for (Figures& f : figures) {
        f.searcher->prepare();
        g_searcher = f.searcher;
        clear_table();
        f.search = std::max(f.search, run_workers<BudgetPlan<true>>(table));
        f.compute = std::max(f.compute, run_workers<BudgetPlan<false>>(table));
        f.compute_one = std::max(f.compute_one, run_one_worker<BudgetPlan<false>>(table));
        f.kernel = std::max(f.kernel, run_kernel_alone());
        measure_table(table, tables);
      }
    }
  }

  if (json) {
    std::printf(
        "\"table_limit\": %.0f, \"table_limit_prefetch_distance\": %zu, \"table_limit_both_lines\": %s, "
        "\"probe_path_limit\": %.0f, \"searchers\": [",
        tables.limit, tables.distance, tables.both_lines ? "true" : "false", tables.probe_path);
    for (size_t i = 0; i < figures.size(); ++i) {
      const Figures& f = figures[i];
      const double bound = additive_bound(f.compute, tables.limit);
      std::printf(
          "%s{\"name\": \"%s\", \"kernel\": \"%s\", \"keys_per_second\": %.0f, \"compute_limit\": %.0f, "
          "\"compute_limit_one_worker\": %.0f, \"kernel_alone\": %.0f, \"additive_bound\": %.0f, "
          "\"ratio_to_additive_bound\": %.3f, \"ratio_to_smaller_limit\": %.3f}",
          i ? ", " : "", f.searcher->name, f.searcher->kernel, f.search, f.compute, f.compute_one, f.kernel, bound,
          f.search / bound, f.search / std::min(f.compute, tables.limit));
    }
    std::printf("]}\n");
  } else {
    std::printf(
        "table limit %.4g probes/s (plain loop, prefetch %zu ahead, %s); the searchers' probe path %.4g (%.2f of it)\n",
        tables.limit, tables.distance, tables.both_lines ? "both lines" : "first line only", tables.probe_path,
        tables.probe_path / tables.limit);
    std::printf("%-20s %-8s %12s %14s %14s %9s %9s\n", "searcher", "kernel", "keys/s", "compute limit",
                "additive bound", "/additive", "/smaller");
    for (const Figures& f : figures) {
      const double bound = additive_bound(f.compute, tables.limit);
      std::printf("%-20s %-8s %12.4g %14.4g %14.4g %9.3f %9.3f\n", f.searcher->name, f.searcher->kernel, f.search,
                  f.compute, bound, f.search / bound, f.search / std::min(f.compute, tables.limit));
    }
    std::printf("%-29s %12s %12s %14s\n", "compute, ns per key and thread", "kernel alone", "one worker",
                "eight workers");
    for (const Figures& f : figures)
      std::printf("%-29s %12.1f %12.1f %14.1f\n", f.searcher->name, 1e9 / f.kernel, 1e9 / f.compute_one,
                  1e9 * kThreadCount / f.compute);
  }
  release_table(blocks, region);
  return 0;
}
