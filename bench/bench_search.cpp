// Whole-search benchmark: each searcher's real worker pipeline (the walk, the
// batch kernels, the prefetched probes of the 1.5 GiB table) with eight
// workers, stopped when the first worker has hashed a fixed number of keys,
// beside the two limits it cannot beat:
//   compute limit: eight workers walking and hashing the same keys, no table
//                  (and worker 0 alone, for what eight lose together);
//   table limit:   eight threads probing random slots as fast as the table
//                  allows, hashes made in registers: the best of the plain
//                  loop (one probe after another with a prefetch a fixed
//                  distance ahead, a few distances and prefetch forms) and
//                  of the searchers' own probe path (the probe queue, its
//                  batches and prefetching) fed the same way; both are
//                  reported, so that what the path itself costs shows.
// Each searcher runs again with the sampled-pairs file of --pairs (D = 20, to
// a file in the temporary folder), in turn with the run without it, so that
// what the sample costs shows.
// When probes cannot overlap hashing, the costs add and the bound is
// 1 / (1 / compute + 1 / table); where they overlap, the smaller limit is
// the ceiling.
//
// Then the node: k slices side by side (k = 1, 2, 3), each a process of its
// own with its own table, as users run them, for --node-seconds each, and
// the keys per second of all of them together, left free to run on any
// processor and, for k = 2 and 3, each held to its own share of the
// processors (as run-slices.sh runs them, and Slurm binding two tasks to one
// node would); one slice held to 2, 4 and 8 processors (a Slurm task of as
// many CPUs). Beside them the node's own limits, on every processor the
// process may use: each searcher's batch kernel on every one of them, and
// the best probe form on every one of them over k tables. And the table
// set-up of a fresh process: the table cleared by one thread and
// on every processor, on all of them and on two.
//
// The machine is shared and noisy: every figure is the best of --rounds
// measurements, taken in turn so that a burst of load hits all alike.
// --node-seconds 0 leaves out the node and the set-up of fresh processes
// (their figures print as 0): the run then holds one table at a time.
//
//   bench_search [--json] [--keys-per-worker N] [--rounds N] [--node-seconds N]
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_process.h"
#include "bench/processor_name.h"
#include "lib/cli/number.h"
#include "lib/hashes/plugin_hash.h"
#include "lib/hashes/registry.h"
#include "lib/kernels/batch.h"
#include "lib/kernels/children_key_by_key.h"
#include "lib/keys/sweep_family.h"
#include "lib/platform/platform.h"
#include "lib/search/driver.h"
#include "lib/search/sampling_plan.h"
#include "lib/search/table.h"
#include "lib/search/worker.h"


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
uint64_t g_node_seconds = 3;
// Set when a measurement's window closes (its first thread is done, or a node
// child is told to stop): the workers leave at their next batch, the probe
// loops at their next check.
std::atomic<bool> g_stop{false};

// Each worker counts the keys it has hashed and jumps out of its walk at the
// first batch past its budget (the walk has no stopping point of its own).
thread_local uint64_t t_hashed = 0;
thread_local std::jmp_buf t_budget_spent;

template <bool kProbe>
struct BudgetPlan {
  static constexpr KeyFamily kFamily = kDefaultFamily;
  static constexpr bool kProbesTable = kProbe;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    ++t_hashed;
    return g_searcher->hash(key, length);
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    if (t_hashed >= g_keys_per_worker || g_stop.load(std::memory_order_relaxed)) std::longjmp(t_budget_spent, 1);
    t_hashed += count;
    g_searcher->hash_batch(parent, length, flip_bits, count, out);
  }
};

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs keys_done(t) on kThreadCount threads at once and returns the keys they
// report done, per second of wall-clock time. The window closes when the
// first thread has done its budget: it raises g_stop, and the others leave
// at their next check of it (within one batch, a few microseconds), each
// reporting what it did. So a thread that the machine's other load holds
// back costs only its own share, as over the days of a real search, instead
// of the whole window waiting for it; the limits are measured the same way.
template <class Body>
double keys_per_second_on_all_threads(Body keys_done) {
  std::vector<uint64_t> done(kThreadCount);
  std::vector<std::thread> threads;
  g_stop.store(false, std::memory_order_relaxed);
  Clock::time_point start = Clock::now();
  for (int t = 0; t < kThreadCount; ++t) {
    threads.emplace_back([&, t] {
      done[t] = keys_done(t);
      g_stop.store(true, std::memory_order_relaxed);
    });
  }
  for (std::thread& thread : threads) thread.join();
  double elapsed = seconds_since(start);
  g_stop.store(false, std::memory_order_relaxed);
  uint64_t total = 0;
  for (uint64_t d : done) total += d;
  return double(total) / elapsed;
}

// How often the probe loops look at g_stop: a relaxed load every this many
// probes costs nothing measurable and ends a window within a microsecond.
constexpr uint64_t kStopCheckProbes = 256;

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

// --- By length: the searchers on families of other lengths ---------------

// The family the plan below walks, the sweep's at one length.
KeyFamily g_bench_family = kDefaultFamily;
// Each pass over a family smaller than the budget xors its own word into h2,
// the fingerprint's bits: a key meets no fingerprint of its own from an
// earlier pass, so the table sees fresh keys, as over a family of that size.
thread_local uint64_t t_pass_salt = 0;

template <bool kProbe>
struct BudgetFamilyPlan {
  static KeyFamily family() { return g_bench_family; }
  static constexpr bool kProbesTable = kProbe;
  static Hash128 hash(const uint8_t* key, uint64_t length) {
    ++t_hashed;
    Hash128 h = g_searcher->hash(key, length);
    h.h2 ^= t_pass_salt;
    return h;
  }
  static void hash_batch(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                         Hash128* out) {
    if (t_hashed >= g_keys_per_worker || g_stop.load(std::memory_order_relaxed)) std::longjmp(t_budget_spent, 1);
    t_hashed += count;
    g_searcher->hash_batch(parent, length, flip_bits, count, out);
    for (size_t i = 0; i < count; ++i) out[i].h2 ^= t_pass_salt;
  }
};

// One worker's pass over the whole family; false when its budget ran out
// (or the window closed) on the way.
template <class Plan>
bool walk_one_pass(WorkerArgs& args, uint64_t salt) {
  t_pass_salt = salt;
  if (setjmp(t_budget_spent) != 0) return false;
  search_worker<Plan>(&args);
  return true;
}

// Keys per second of eight workers walking the family of g_bench_family
// over and over until their budget, as run_workers walks the searchers' own.
template <class Plan>
double run_family_workers(SearchTable table) {
  std::vector<WorkerArgs> args(kThreadCount);
  for (int t = 0; t < kThreadCount; ++t) args[t] = {table, t};
  return keys_per_second_on_all_threads([&](int t) {
    t_hashed = 0;
    for (uint64_t pass = 1; t_hashed < g_keys_per_worker && !g_stop.load(std::memory_order_relaxed); ++pass)
      if (!walk_one_pass<Plan>(args[t], pass * 0x9E3779B97F4A7C15ull << 16)) break;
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
// Keys at least `keys` of the batch kernel alone on this thread, fed
// batches of the sizes the walk makes first: the children of {3199, 3198,
// 3197, p}, every eighth, for p from 3196 down (what one worker adds to it
// is the walk's own cost). Returns the keys hashed.
uint64_t hash_kernel_batches(uint64_t keys) {
  uint8_t parent[kKeyBytes] = {};
  flip_key_bit(parent, kKeyBits - 1);
  flip_key_bit(parent, kKeyBits - 2);
  flip_key_bit(parent, kKeyBits - 3);
  uint32_t flip_bits[kMaxBatchKeys];
  Hash128 out[kMaxBatchKeys];
  uint64_t done = 0, sink = 0;
  uint32_t p = kKeyBits - 4;
  while (done < keys) {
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
  return sink == 1 ? done + 1 : done;  // keeps the results alive
}

// Keys per second of the batch kernel alone on one thread.
double run_kernel_alone() {
  Clock::time_point start = Clock::now();
  const uint64_t done = hash_kernel_batches(g_keys_per_worker);
  return double(done) / seconds_since(start);
}

// Runs work(t) over and over on `threads` threads (t = 0 .. threads - 1) for
// `seconds` and returns the keys done per second: every thread works for the
// whole window, so one that the machine's other load holds back costs only
// its own share (a fixed amount of work per thread would wait for the last).
template <class Work>
double keys_per_second_for(int threads, double seconds, Work work) {
  std::atomic<bool> stop{false};
  std::vector<uint64_t> done(threads);
  std::vector<std::thread> running;
  Clock::time_point start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      uint64_t n = 0;
      while (!stop.load(std::memory_order_relaxed)) n += work(t);
      done[t] = n;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : running) thread.join();
  const double elapsed = seconds_since(start);
  uint64_t total = 0;
  for (uint64_t d : done) total += d;
  return double(total) / elapsed;
}

// Each piece of work of the node's limits: a few milliseconds, so that the
// window's end cuts little.
constexpr uint64_t kNodeWorkKeys = uint64_t{1} << 16;
// The window of each of the node's limits.
constexpr double kNodeLimitSeconds = 1.0;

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
uint64_t plain_probe_loop(SearchTable table, uint64_t probes = g_keys_per_worker) {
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
  uint64_t i = 0;
  for (; i < probes; ++i, counter += kThreadCount) {
    if (i % kStopCheckProbes == 0 && g_stop.load(std::memory_order_relaxed)) break;
    Hash128& h = ahead[i % Distance];
    probe_slot(slot_address(table, h), slot_fingerprint(h), counter);
    h = source.next();
    prefetch(slot_address(table, h));
  }
  return i;
}

// The searchers' probe path (hash_then_probe, batches of the largest size,
// the probe queue, its prefetching) fed by the same generator in place of a
// kernel; `keys` of them, or fewer where a window closes first.
uint64_t probe_path_loop(SearchTable table, int t, uint64_t keys = g_keys_per_worker) {
  HashSource source = new_source();
  LastLevelBatch batch;
  clear_probe_queue(batch.queue);
  WorkerState state{};
  state.table = table;
  state.thread_index = t;
  uint64_t counter = kQuietCounter;
  uint64_t done = 0;
  for (; done < keys && !g_stop.load(std::memory_order_relaxed);
       done += kMaxBatchKeys, counter += kThreadCount * kMaxBatchKeys) {
    hash_then_probe(state, batch.queue, kMaxBatchKeys, counter, [&](Hash128* out) {
      for (size_t i = 0; i < kMaxBatchKeys; ++i) out[i] = source.next();
    });
  }
  drain_probe_queue(state, batch.queue);
  return done;
}

// The plain loop's prefetch distances tried for the node (both lines; the
// shorter distance and the first-line-only forms never won on eight threads).
constexpr size_t kNodePlainDistances[] = {32, 64, 128};

// The plain loop (both lines prefetched) at one of kNodePlainDistances,
// chosen at run time.
uint64_t plain_probe_loop_at(size_t distance, SearchTable table, uint64_t probes) {
  switch (distance) {
    case 32: return plain_probe_loop<32, true>(table, probes);
    case 64: return plain_probe_loop<64, true>(table, probes);
    default: return plain_probe_loop<128, true>(table, probes);
  }
}

struct TableFigures {
  double limit = 0;         // the best of every form, the probe path's among them
  double plain = 0;         // the best plain loop
  size_t distance = 0;      // its prefetch distance
  bool both_lines = false;  // its prefetch form
  double probe_path = 0;    // the searchers' probe path
};

template <size_t Distance, bool kBothLines>
void measure_plain_loop(SearchTable table, TableFigures& f) {
  const double rate =
      keys_per_second_on_all_threads([&](int) { return plain_probe_loop<Distance, kBothLines>(table); });
  if (rate > f.plain) {
    f.plain = rate;
    f.distance = Distance;
    f.both_lines = kBothLines;
  }
}

// The table limit is the best of the plain loop's forms and of the probe
// path: wherever the probe path beats the plain loop (by up to a tenth on
// eight threads in some runs), the limit must be the probe path, or the
// ratios to it flatter the searchers.
void measure_table(SearchTable table, TableFigures& f) {
  measure_plain_loop<16, true>(table, f);
  measure_plain_loop<32, true>(table, f);
  measure_plain_loop<64, true>(table, f);
  measure_plain_loop<128, true>(table, f);
  measure_plain_loop<32, false>(table, f);
  measure_plain_loop<64, false>(table, f);
  const double path = keys_per_second_on_all_threads([&](int t) { return probe_path_loop(table, t); });
  f.probe_path = std::max(f.probe_path, path);
  f.limit = std::max(f.plain, f.probe_path);
}

struct Figures {
  const Searcher* searcher;
  double search = 0, compute = 0, compute_one = 0, kernel = 0;
  double search_pairs = 0;  // with the sampled-pairs file
};

// The walk with --pairs: the same plan, its sampled keys to the file.
using BudgetPairsPlan = SamplingPlan<BudgetPlan<true>>;

// The file of the runs with --pairs, at the searchers' default D. False,
// with a message, when it cannot be created.
bool open_bench_pairs(SampleWriter& writer, const std::string& path) {
  SampleFileHeader header;
  header.searcher = "bench_search";
  header.total = family_key_count(kDefaultFamily);
  header.range = {1, header.total};
  std::string error;
  if (open_sample_writer(writer, path, header, &error)) {
    BudgetPairsPlan::writer = &writer;
    return true;
  }
  std::fprintf(stderr, "bench_search: the record file of the runs with --pairs: %s\n", error.c_str());
  return false;
}

double additive_bound(double compute, double table) { return 1.0 / (1.0 / compute + 1.0 / table); }

// Bytes of the mapping that holds `address` that the kernel has on huge
// pages now (AnonHugePages in /proc/self/smaps), 0 when none or unknown. A
// table asked for on huge pages can get fewer (memory too fragmented), and
// every probe of a small page pays a page walk: the figure says which table
// the limits were measured on.
uint64_t huge_page_bytes_of_mapping(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0, end = 0;
    char dash = 0;
    if (std::sscanf(line.c_str(), "%llx%c%llx", &begin, &dash, &end) == 3 && dash == '-') {
      inside = begin <= at && at < end;
      continue;
    }
    unsigned long long kib = 0;
    if (inside && std::sscanf(line.c_str(), "AnonHugePages: %llu kB", &kib) == 1) return kib * 1024;
  }
  return 0;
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

// --- Table set-up, in a fresh process (a child of its own) -------------

// The one-thread set-up, to compare with: the blocks carved from the mapping (or taken from
// the heap) and cleared one after another by one thread.
bool allocate_table_one_thread(TableBlock** blocks, TableBlock** region) {
  *region = static_cast<TableBlock*>(reserve_table_memory(kTableBytes));
  for (int i = 0; i < kBlockCount; ++i) {
    blocks[i] = *region != nullptr ? *region + size_t(i) * kBlockBytes
                                   : static_cast<TableBlock*>(std::malloc(kBlockBytes));
    if (blocks[i] == nullptr) return false;
    clear_block(blocks[i]);
  }
  return true;
}

// Child mode: one table set-up, timed; prints its seconds.
int run_setup_child(bool one_thread) {
  output_lock_init();
  TableBlock** blocks = static_cast<TableBlock**>(std::calloc(kBlockCount, sizeof(TableBlock*)));
  TableBlock* region = nullptr;
  const Clock::time_point start = Clock::now();
  const bool ok = blocks != nullptr && (one_thread ? allocate_table_one_thread(blocks, &region)
                                                   : allocate_table<BudgetPlan<true>>(blocks, &region));
  const double elapsed = seconds_since(start);
  if (!ok) return 1;
  dprintf(kChildResultFd, "%.6f\n", elapsed);
  release_table(blocks, region);
  return 0;
}

// The best of the set-up's seconds in `rounds` fresh children.
double best_setup_seconds(bool one_thread, int cpus) {
  double best = 0;
  for (int round = 0; round < g_rounds; ++round) {
    ChildProcess child;
    std::string line;
    if (!start_child({"--setup-child", one_thread ? "one-thread" : "parallel"}, CpuShare{0, cpus}, &child)) return 0;
    const bool got = read_child_line(child, &line);
    if (!finish_child(child) || !got) return 0;
    const double seconds = std::strtod(line.c_str(), nullptr);
    if (best == 0 || seconds < best) best = seconds;
  }
  return best;
}

struct SetupFigures {
  int cpus;  // 0: every processor the process may use
  double one_thread = 0, parallel = 0;
};

// --- The node: k slices side by side, each its own process ----------------

// Child mode: a searcher's whole pipeline on its own table, as one slice of
// a node runs it. Says "ready" once its table is set up, starts its workers
// at the parent's first byte and stops them at the second (or at the end
// of its input); prints its keys per second.
int run_node_child(const Searcher& searcher) {
  output_lock_init();
  TableBlock** blocks = static_cast<TableBlock**>(std::malloc(kBlockCount * sizeof(TableBlock*)));
  TableBlock* region = nullptr;
  if (blocks == nullptr || !allocate_table<BudgetPlan<true>>(blocks, &region)) return 1;
  searcher.prepare();
  g_searcher = &searcher;
  g_keys_per_worker = uint64_t{1} << 62;
  dprintf(kChildResultFd, "ready\n");
  char byte = 0;
  if (read(0, &byte, 1) != 1) return 1;
  std::thread watcher([] {
    char stop = 0;
    if (read(0, &stop, 1) < 0) {
      // End of input or an error: stop all the same.
    }
    g_stop.store(true, std::memory_order_relaxed);
  });
  const double rate = run_workers<BudgetPlan<true>>(blocks);
  watcher.join();
  dprintf(kChildResultFd, "%.0f\n", rate);
  release_table(blocks, region);
  return 0;
}

// Keys per second of node children of searcher `index` running together for
// g_node_seconds, child i held to processors shares[i]; 0 when one could not
// start (no memory for its table, no such processors).
double node_keys_per_second(size_t index, const std::vector<CpuShare>& shares) {
  std::vector<ChildProcess> children(shares.size());
  bool ok = true;
  std::string line;
  for (size_t i = 0; i < children.size(); ++i) {
    ok = ok && start_child({"--node-child", std::to_string(index)}, shares[i], &children[i]);
    ok = ok && read_child_line(children[i], &line) && line == "ready";
  }
  double total = 0;
  if (ok) {
    for (ChildProcess& child : children) signal_child(child, 'g');
    std::this_thread::sleep_for(std::chrono::seconds(g_node_seconds));
    for (ChildProcess& child : children) signal_child(child, 's');
    for (ChildProcess& child : children) {
      ok = ok && read_child_line(child, &line);
      total += std::strtod(line.c_str(), nullptr);
    }
  }
  for (ChildProcess& child : children) {
    if (child.pid > 0) ok = finish_child(child) && ok;
  }
  return ok ? total : 0;
}

constexpr int kMaxNodeSlices = 3;

// k slices on every processor, free to run anywhere (as run-slices.sh --no-pin starts them).
std::vector<CpuShare> unpinned_slices(int k) { return std::vector<CpuShare>(size_t(k)); }

// k slices, slice i held to its own contiguous share of the `processors`,
// the shares of run-slices.sh's slots.
std::vector<CpuShare> pinned_slices(int k, int processors) {
  std::vector<CpuShare> shares;
  for (int i = 0; i < k; ++i) shares.push_back({processors * i / k, processors * (i + 1) / k - processors * i / k});
  return shares;
}

// One slice held to this many processors, as a Slurm task of as many CPUs.
constexpr int kTaskCpus[] = {2, 4, 8};

struct NodeFigures {
  double compute = 0;                      // the kernel on every processor
  double slices[kMaxNodeSlices + 1] = {};  // slices[k]: k searchers side by side
  double pinned[kMaxNodeSlices + 1] = {};  // the same, each on its own share of the processors
  double task[std::size(kTaskCpus)] = {};  // one searcher on kTaskCpus[i] processors
};

// Tables for the node's table limit, set up as the searchers' are; fewer
// than asked for where memory runs out.
struct NodeTables {
  std::vector<SearchTable> tables;
  std::vector<TableBlock**> blocks;
  std::vector<TableBlock*> regions;
};

NodeTables allocate_node_tables(int count) {
  NodeTables held;
  for (int k = 0; k < count; ++k) {
    TableBlock** blocks = static_cast<TableBlock**>(std::malloc(kBlockCount * sizeof(TableBlock*)));
    TableBlock* region = nullptr;
    if (blocks == nullptr || !allocate_table<BudgetPlan<true>>(blocks, &region)) {
      if (blocks != nullptr) release_table(blocks, region);
      break;
    }
    held.tables.push_back(blocks);
    held.blocks.push_back(blocks);
    held.regions.push_back(region);
  }
  return held;
}

void release_node_tables(NodeTables& held) {
  for (size_t i = 0; i < held.blocks.size(); ++i) release_table(held.blocks[i], held.regions[i]);
  held = {};
}

// The window of each form of the node's table limit.
constexpr double kNodeTableFormSeconds = 0.5;

// The node's table limit over the first `k` tables, on `threads` threads,
// thread t on table t mod k: the best of the plain loop at each of
// kNodePlainDistances and of the searchers' probe path, each for
// kNodeTableFormSeconds. Which form wins moves with the number of tables
// and threads, so it is measured here, not taken from the eight threads'.
double node_table_limit(const std::vector<SearchTable>& tables, int k, int threads) {
  auto table_of = [&](int t) { return tables[size_t(t % k)]; };
  double best = keys_per_second_for(threads, kNodeTableFormSeconds,
                                    [&](int t) { return probe_path_loop(table_of(t), t, kNodeWorkKeys); });
  for (size_t distance : kNodePlainDistances) {
    best = std::max(best, keys_per_second_for(threads, kNodeTableFormSeconds, [&](int t) {
                      return plain_probe_loop_at(distance, table_of(t), kNodeWorkKeys);
                    }));
  }
  return best;
}

// The searcher's batch kernel on `threads` threads: what the node's
// processors can hash with no walk and no table.
double node_compute_limit(int threads) {
  return keys_per_second_for(threads, kNodeLimitSeconds, [](int) { return hash_kernel_batches(kNodeWorkKeys); });
}

constexpr const char* kUsage =
    "usage: bench_search [--json] [--keys-per-worker N] [--rounds N] [--node-seconds N] [--lengths none|L,L,...]\n";

// The key lengths of the figures by length: the sweep's, unless given.
std::vector<int> g_lengths(std::begin(kSweepLengths), std::end(kSweepLengths));

// "none", or lengths of 1 to kKeyBytes bytes, comma-separated.
bool parse_lengths(const char* text, std::vector<int>* lengths) {
  lengths->clear();
  if (std::strcmp(text, "none") == 0) return true;
  std::string list = text;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    uint64_t length = 0;
    if (!parse_count(list.substr(start, comma - start).c_str(), kKeyBytes, &length)) return false;
    lengths->push_back(static_cast<int>(length));
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

struct LengthFigures {
  const Searcher* searcher;
  KeyFamily family;
  double search = 0, compute = 0;
};

// Beside the registry's hashes, what a hash from a library costs: our
// SpookyHash as a plug-in (testkit/plugins/spooky_plugin.cpp), once with its
// single-key form only and once with its batch form, both as collide_plugin
// calls them (its batches sampled against the single-key form,
// lib/hashes/plugin_check.h); the batch form once more without that sample
// ("raw"), so that what the sample costs shows; and collide_spooky's own
// SpookyHash called one key at a time, as the plug-in's single-key form is,
// without the library between. Each plug-in row loads its library again as
// its set-up (the process holds one plug-in at a time).
void load_plugin_or_exit(const char* path) {
  std::string error;
  if (!load_plugin_hash(path, kDefaultFamily, &error)) {
    std::fprintf(stderr, "bench_search: %s\n", error.c_str());
    std::exit(1);
  }
}

void spooky_one_key_at_a_time(const uint8_t* parent, uint64_t length, const uint32_t* flip_bits, size_t count,
                              Hash128* out) {
  hash_children_key_by_key(collide_spooky::hash_key, parent, length, flip_bits, count, out);
}

const Searcher kLibrarySearchers[] = {
    {"spooky one key a call", collide_spooky::hash_key, spooky_one_key_at_a_time, collide_spooky::prepare_hash_key,
     "scalar"},
    {"plugin spooky, single", plugin_hash_key, sampled_plugin_hash_key_batch,
     [] { load_plugin_or_exit(SPOOKY_PLUGIN_PATH); }, "scalar"},
    {"plugin spooky, batch", plugin_hash_key, sampled_plugin_hash_key_batch,
     [] { load_plugin_or_exit(SPOOKY_CHILDREN_PLUGIN_PATH); }, "library"},
    {"plugin spooky, raw", plugin_hash_key, plugin_hash_key_batch,
     [] { load_plugin_or_exit(SPOOKY_CHILDREN_PLUGIN_PATH); }, "library"},
};

}  // namespace

int main(int argc, char** argv) {
  // Every hash of the registry, its kernel named once it has chosen one
  // (these kSearchers also get the node's figures), then the rows of a hash
  // from a library.
  std::vector<Searcher> searchers;
  for (const RegisteredHash* hash : kRegisteredHashes) {
    hash->prepare_hash_key();
    searchers.push_back(
        {hash->searcher, hash->hash_key, hash->hash_key_batch, hash->prepare_hash_key, hash->batch_kernel()});
  }
  constexpr size_t kSearchers = kRegisteredHashCount;
  searchers.insert(searchers.end(), std::begin(kLibrarySearchers), std::end(kLibrarySearchers));

  // The child modes, started by the benchmark itself (bench/child_process.h).
  if (argc == 3 && std::strcmp(argv[1], "--setup-child") == 0)
    return run_setup_child(std::strcmp(argv[2], "one-thread") == 0);
  if (argc == 3 && std::strcmp(argv[1], "--node-child") == 0) {
    const size_t index = std::strtoul(argv[2], nullptr, 10);
    return index < kSearchers ? run_node_child(searchers[index]) : 2;
  }

  bool json = false;
  for (int i = 1; i < argc; ++i) {
    // --name VALUE or --name=VALUE
    std::string name = argv[i];
    const char* value = nullptr;
    if (size_t equals = name.find('='); equals != std::string::npos) {
      value = argv[i] + equals + 1;
      name.resize(equals);
    }
    const bool keys = name == "--keys-per-worker", rounds = name == "--rounds", node = name == "--node-seconds";
    if (name == "--json" && value == nullptr) {
      json = true;
    } else if (name == "--lengths") {
      if (value == nullptr && i + 1 < argc) value = argv[++i];
      if (value == nullptr || !parse_lengths(value, &g_lengths)) {
        std::fprintf(stderr, "bench_search: --lengths takes none or key lengths of 1 to %d bytes, comma-separated\n%s",
                     kKeyBytes, kUsage);
        return kExitUsage;
      }
    } else if (keys || rounds || node) {
      if (value == nullptr && i + 1 < argc) value = argv[++i];
      uint64_t number = 0;
      if (value == nullptr) {
        std::fprintf(stderr, "bench_search: %s needs a number\n%s", name.c_str(), kUsage);
        return kExitUsage;
      }
      const char* most = keys ? "2^40" : node ? "600" : "1000";
      const bool no_node = node && std::strcmp(value, "0") == 0;
      if (!no_node && !parse_count(value, keys ? uint64_t{1} << 40 : node ? 600 : 1000, &number)) {
        std::fprintf(stderr, "bench_search: %s takes a whole number from 1 to %s, not \"%s\"\n%s", name.c_str(),
                     most, value, kUsage);
        return kExitUsage;
      }
      if (keys) g_keys_per_worker = number;
      else if (node) g_node_seconds = number;
      else g_rounds = static_cast<int>(number);
    } else {
      std::fprintf(stderr, "bench_search: unknown argument \"%s\"\n%s", argv[i], kUsage);
      return kExitUsage;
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

  const uint64_t huge_bytes = region != nullptr ? huge_page_bytes_of_mapping(region) : 0;
  const std::string cpu = processor_name();
  const unsigned cores = std::thread::hardware_concurrency();
  const int processors = usable_processor_count();
  // The header first, so that a user sees at once what is being measured.
  if (json) {
    std::printf(
        "{\"processor\": \"%s\", \"logical_cores\": %u, \"usable_processors\": %d, \"huge_page_table\": %s, "
        "\"huge_page_table_bytes\": %llu, \"keys_per_worker\": %llu, \"rounds\": %d, \"node_seconds\": %llu, ",
        cpu.c_str(), cores, processors, region != nullptr ? "true" : "false", (unsigned long long)huge_bytes,
        (unsigned long long)g_keys_per_worker, g_rounds, (unsigned long long)g_node_seconds);
  } else {
    std::printf(
        "processor: %s, %u logical cores (%d usable); table on %s (%.2f of %.2f GiB on huge pages); %llu keys "
        "per worker, 8 workers, best of %d; node runs of %llu s\n",
        cpu.c_str(), cores, processors, region != nullptr ? "one huge-page mapping" : "heap blocks",
        double(huge_bytes) / double(1u << 30), double(kTableBytes) / double(1u << 30),
        (unsigned long long)g_keys_per_worker, g_rounds, (unsigned long long)g_node_seconds);
  }
  std::fflush(stdout);

  std::vector<Figures> figures;
  TableFigures tables;
  const std::string pairs_path =
      (std::filesystem::temp_directory_path() / ("bench_search." + std::to_string(getpid()) + ".pairs")).string();
  SampleWriter pairs;
  if (!open_bench_pairs(pairs, pairs_path)) return 1;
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
        clear_table();
        f.search_pairs = std::max(f.search_pairs, run_workers<BudgetPairsPlan>(table));
        f.compute = std::max(f.compute, run_workers<BudgetPlan<false>>(table));
        f.compute_one = std::max(f.compute_one, run_one_worker<BudgetPlan<false>>(table));
        f.kernel = std::max(f.kernel, run_kernel_alone());
        measure_table(table, tables);
      }
    }
  }
  finish_sample_file(pairs);
  std::filesystem::remove(pairs_path);

  // By length: each registered searcher on the sweep's family of each
  // length, its whole pipeline on the table and its walk and kernels
  // without, the searchers one after another in each round.
  std::vector<LengthFigures> by_length;
  for (int length : g_lengths)
    for (size_t i = 0; i < kSearchers; ++i) by_length.push_back({&searchers[i], sweep_family(length, kSweepDefaultKeys)});
  {
    QuietStdout quiet;
    for (int round = 0; round < g_rounds; ++round) {
      for (LengthFigures& f : by_length) {
        f.searcher->prepare();
        g_searcher = f.searcher;
        g_bench_family = f.family;
        for (int b = 0; b < kBlockCount; ++b) clear_block(blocks[b]);
        f.search = std::max(f.search, run_family_workers<BudgetFamilyPlan<true>>(table));
        f.compute = std::max(f.compute, run_family_workers<BudgetFamilyPlan<false>>(table));
      }
    }
  }

  release_table(blocks, region);

  // The node, searcher by searcher in each round: its limits first (the
  // kernel on every processor; the plain probe loop on every processor over
  // 1, 2 and 3 tables, which the parent holds only while it probes them),
  // then k searcher processes side by side. The limits and the slices they
  // are compared with are measured seconds apart, so that a burst of other
  // load hits both (docs/measurements/search-tuning.md).
  NodeFigures node[kSearchers];
  double node_table[kMaxNodeSlices + 1] = {};
  for (int round = 0; g_node_seconds > 0 && round < g_rounds; ++round) {
    for (size_t i = 0; i < kSearchers; ++i) {
      searchers[i].prepare();
      g_searcher = &searchers[i];
      {
        QuietStdout quiet;
        node[i].compute = std::max(node[i].compute, node_compute_limit(processors));
        NodeTables held = allocate_node_tables(kMaxNodeSlices);
        for (int k = 1; k <= static_cast<int>(held.tables.size()); ++k)
          node_table[k] = std::max(node_table[k], node_table_limit(held.tables, k, processors));
        release_node_tables(held);
      }
      for (int k = 1; k <= kMaxNodeSlices; ++k) {
        node[i].slices[k] = std::max(node[i].slices[k], node_keys_per_second(i, unpinned_slices(k)));
        if (k > 1 && k <= processors)  // every slice gets a processor of its own
          node[i].pinned[k] = std::max(node[i].pinned[k], node_keys_per_second(i, pinned_slices(k, processors)));
      }
      // What a Slurm task of fewer CPUs gets, for the first searcher only
      // (the figure is about the CPUs, not the hash).
      for (size_t c = 0; i == 0 && c < std::size(kTaskCpus); ++c) {
        if (kTaskCpus[c] <= processors)
          node[i].task[c] = std::max(node[i].task[c], node_keys_per_second(i, {CpuShare{0, kTaskCpus[c]}}));
      }
    }
  }
  // The table set-up of a fresh process.
  SetupFigures setups[2] = {{0}, {2}};
  for (SetupFigures& f : g_node_seconds > 0 ? std::span(setups) : std::span<SetupFigures>()) {
    f.one_thread = best_setup_seconds(true, f.cpus);
    f.parallel = best_setup_seconds(false, f.cpus);
  }

  auto smaller = [](double a, double b) { return std::min(a, b); };
  // A ratio to a figure that was not measured (--node-seconds 0) prints as
  // 0, never as nan: JSON has no nan.
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  if (json) {
    std::printf(
        "\"table_limit\": %.0f, \"plain_loop_limit\": %.0f, \"table_limit_prefetch_distance\": %zu, "
        "\"table_limit_both_lines\": %s, \"probe_path_limit\": %.0f, \"searchers\": [",
        tables.limit, tables.plain, tables.distance, tables.both_lines ? "true" : "false", tables.probe_path);
    for (size_t i = 0; i < figures.size(); ++i) {
      const Figures& f = figures[i];
      const double bound = additive_bound(f.compute, tables.limit);
      std::printf(
          "%s{\"name\": \"%s\", \"kernel\": \"%s\", \"keys_per_second\": %.0f, \"compute_limit\": %.0f, "
          "\"compute_limit_one_worker\": %.0f, \"kernel_alone\": %.0f, \"additive_bound\": %.0f, "
          "\"ratio_to_additive_bound\": %.3f, \"ratio_to_smaller_limit\": %.3f",
          i ? ", " : "", f.searcher->name, f.searcher->kernel, f.search, f.compute, f.compute_one, f.kernel, bound,
          f.search / bound, f.search / smaller(f.compute, tables.limit));
      std::printf(", \"pairs_bits\": %d, \"keys_per_second_with_pairs\": %.0f, \"ratio_with_pairs\": %.3f}",
                  kPairsDefaultBits, f.search_pairs, f.search_pairs / f.search);
    }
    std::printf("], \"by_length\": [");
    for (size_t i = 0; i < by_length.size(); ++i) {
      const LengthFigures& f = by_length[i];
      std::printf("%s{\"name\": \"%s\", \"key_bytes\": %d, \"max_bits\": %d, \"keys\": %llu, "
                  "\"keys_per_second\": %.0f, \"compute_limit\": %.0f, \"ratio_to_compute_limit\": %.3f}",
                  i ? ", " : "", f.searcher->name, f.family.key_bytes, f.family.max_bits,
                  (unsigned long long)family_key_count(f.family), f.search, f.compute, ratio(f.search, f.compute));
    }
    std::printf("], \"node\": {\"processors\": %d, \"table_limit\": [", processors);
    for (int k = 1; k <= kMaxNodeSlices; ++k) std::printf("%s%.0f", k > 1 ? ", " : "", node_table[k]);
    std::printf("], \"searchers\": [");
    for (size_t i = 0; i < kSearchers; ++i) {
      std::printf("%s{\"name\": \"%s\", \"compute_limit\": %.0f, \"slices\": [", i ? ", " : "", searchers[i].name,
                  node[i].compute);
      for (int k = 1; k <= kMaxNodeSlices; ++k) {
        const double rate = node[i].slices[k], pinned = node[i].pinned[k], one = node[i].slices[1];
        const double bound = additive_bound(node[i].compute, node_table[k]);
        const double limit = smaller(node[i].compute, node_table[k]);
        std::printf(
            "%s{\"count\": %d, \"keys_per_second\": %.0f, \"additive_bound\": %.0f, \"ratio_to_additive_bound\": "
            "%.3f, \"ratio_to_smaller_limit\": %.3f, \"ratio_to_one_slice\": %.3f",
            k > 1 ? ", " : "", k, rate, bound, ratio(rate, bound), ratio(rate, limit), ratio(rate, one));
        if (k > 1)
          std::printf(
              ", \"pinned_keys_per_second\": %.0f, \"pinned_ratio_to_additive_bound\": %.3f, "
              "\"pinned_ratio_to_smaller_limit\": %.3f, \"pinned_ratio_to_one_slice\": %.3f",
              pinned, ratio(pinned, bound), ratio(pinned, limit), ratio(pinned, one));
        std::printf("}");
      }
      std::printf("]");
      if (i == 0) {
        std::printf(", \"task_cpus\": [");
        for (size_t c = 0; c < std::size(kTaskCpus); ++c)
          std::printf("%s{\"cpus\": %d, \"keys_per_second\": %.0f}", c ? ", " : "", kTaskCpus[c], node[i].task[c]);
        std::printf("]");
      }
      std::printf("}");
    }
    std::printf("]}, \"table_setup\": [");
    for (size_t i = 0; i < std::size(setups); ++i) {
      const SetupFigures& f = setups[i];
      std::printf("%s{\"processors\": %d, \"one_thread_seconds\": %.4f, \"parallel_seconds\": %.4f}", i ? ", " : "",
                  f.cpus == 0 ? processors : f.cpus, f.one_thread, f.parallel);
    }
    std::printf("]}\n");
  } else {
    std::printf(
        "table limit %.4g probes/s, the better of the plain loop %.4g (prefetch %zu ahead, %s) and the searchers' "
        "probe path %.4g (%.2f of the plain loop)\n",
        tables.limit, tables.plain, tables.distance, tables.both_lines ? "both lines" : "first line only",
        tables.probe_path, tables.probe_path / tables.plain);
    std::printf("%-22s %-11s %12s %14s %14s %9s %9s\n", "searcher", "kernel", "keys/s", "compute limit",
                "additive bound", "/additive", "/smaller");
    for (const Figures& f : figures) {
      const double bound = additive_bound(f.compute, tables.limit);
      std::printf("%-22s %-11s %12.4g %14.4g %14.4g %9.3f %9.3f\n", f.searcher->name, f.searcher->kernel, f.search,
                  f.compute, bound, f.search / bound, f.search / smaller(f.compute, tables.limit));
    }
    std::printf("%-22s %12s %16s %9s\n", "searcher", "keys/s", "with --pairs", "ratio");
    for (const Figures& f : figures)
      std::printf("%-22s %12.4g %16.4g %9.3f\n", f.searcher->name, f.search, f.search_pairs, f.search_pairs / f.search);
    if (!by_length.empty()) {
      std::printf("by length, keys/s (the compute limit at that length): each length's family has the most bits "
                  "set that keep it within %llu keys, walked again and again up to the budget\n",
                  (unsigned long long)kSweepDefaultKeys);
      std::printf("%-6s %-5s %11s", "bytes", "bits", "keys");
      for (size_t i = 0; i < kSearchers; ++i) std::printf(" %27s", searchers[i].name);
      std::printf("\n");
      for (size_t row = 0; row < by_length.size(); row += kSearchers) {
        const KeyFamily& family = by_length[row].family;
        std::printf("%-6d %-5d %11llu", family.key_bytes, family.max_bits,
                    (unsigned long long)family_key_count(family));
        for (size_t i = 0; i < kSearchers; ++i) {
          char cell[40];
          std::snprintf(cell, sizeof cell, "%.3g (%.3g)", by_length[row + i].search, by_length[row + i].compute);
          std::printf(" %27s", cell);
        }
        std::printf("\n");
      }
    }
    std::printf("%-29s %12s %12s %14s\n", "compute, ns per key and thread", "kernel alone", "one worker",
                "eight workers");
    for (const Figures& f : figures)
      std::printf("%-29s %12.1f %12.1f %14.1f\n", f.searcher->name, 1e9 / f.kernel, 1e9 / f.compute_one,
                  1e9 * kThreadCount / f.compute);
    std::printf("node, %d processors: table limit (plain loop on every processor) over 1 / 2 / 3 tables %.4g / %.4g / %.4g probes/s\n",
                processors, node_table[1], node_table[2], node_table[3]);
    std::printf("%-20s %14s %6s %12s %9s %14s %9s %9s %12s %9s %9s\n", "searcher", "kernel, node", "slices",
                "node keys/s", "x one", "additive bound", "/additive", "/smaller", "pinned", "/additive", "/smaller");
    for (size_t i = 0; i < kSearchers; ++i) {
      for (int k = 1; k <= kMaxNodeSlices; ++k) {
        const double rate = node[i].slices[k], pinned = node[i].pinned[k];
        const double bound = additive_bound(node[i].compute, node_table[k]);
        const double limit = smaller(node[i].compute, node_table[k]);
        std::printf("%-20s %14.4g %6d %12.4g %9.2f %14.4g %9.3f %9.3f", k == 1 ? searchers[i].name : "",
                    node[i].compute, k, rate, ratio(rate, node[i].slices[1]), bound, rate / bound, rate / limit);
        if (k > 1) std::printf(" %12.4g %9.3f %9.3f", pinned, ratio(pinned, bound), ratio(pinned, limit));
        std::printf("\n");
      }
    }
    std::printf("one %s on a task's CPUs:", searchers[0].name);
    for (size_t c = 0; c < std::size(kTaskCpus); ++c)
      std::printf("%s %d CPUs %.4g keys/s (%.3g per CPU)", c ? "," : "", kTaskCpus[c], node[0].task[c],
                  node[0].task[c] / kTaskCpus[c]);
    std::printf("\n");
    for (const SetupFigures& f : setups)
      std::printf("table set-up of a fresh process on %d processors: %.3f s one thread, %.3f s in parallel (%.1f x)\n",
                  f.cpus == 0 ? processors : f.cpus, f.one_thread, f.parallel,
                  f.parallel > 0 ? f.one_thread / f.parallel : 0.0);
  }
  return 0;
}
