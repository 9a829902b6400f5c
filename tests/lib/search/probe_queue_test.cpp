// The fast walk's probe queue: its bound, and the pipeline that hashes one
// batch while it prefetches and then probes the keys queued before it.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "lib/search/worker.h"
#include "testkit/support/capture_stdout.h"
#include "tests/lib/search/test_table.h"

namespace {

// The number of set bits of every key, in the walk's order, for `bits`-bit keys.
void walk_order_sizes(int bits, int top, int size, std::vector<int>& out) {
  for (int b = top; b-- > 0;) {
    out.push_back(size + 1);
    if (size + 1 < kMaxSetBits) walk_order_sizes(bits, b, size + 1, out);
  }
}

// A half of the queue holds one batch and every key visited after it up to
// and including the key whose last level is the next batch, or up to the end
// of the walk. Those runs never pass kMaxKeysBetweenBatches, and the last
// one reaches it.
TEST(ProbeQueue, KeysBetweenBatchesStayWithinTheBound) {
  for (int bits : {5, 6, 9, 16, 40}) {
    std::vector<int> sizes;
    walk_order_sizes(bits, bits, 0, sizes);
    size_t run = 0, longest = 0;
    for (int size : sizes) {
      if (size == kMaxSetBits) continue;  // a key of a batch
      ++run;
      if (size == kMaxSetBits - 1) {  // its children are the next batch
        longest = std::max(longest, run);
        run = 0;
      }
    }
    EXPECT_LE(longest, kMaxKeysBetweenBatches) << bits << " bits";
    EXPECT_EQ(run, kMaxKeysBetweenBatches) << bits << " bits: the keys after the last batch";
  }
}

// One step of a scripted feed: `singles` keys queued one by one, then a batch
// of `batch` keys (none when negative).
struct Step {
  int singles;
  int batch;
};

// Feeds the steps through the queue and returns the output with collision
// numbers cut off. Every key lands on a slot of its own with a zero
// fingerprint, so on a cleared table each probe prints its counter: the
// lines list the probes in the order they were made. Counters run 8, 16, 24,
// ... in the order the keys were queued.
std::string run_steps(const std::vector<Step>& steps, std::vector<size_t>& calls) {
  TestTable table;
  LastLevelBatch batch;
  clear_probe_queue(batch.queue);
  WorkerState state{};
  state.table = table.table();
  state.thread_index = 5;
  uint64_t next = 0;  // keys queued so far
  auto hash_of = [](uint64_t n) { return Hash128{n << 10, 0}; };
  std::string out = capture_stdout([&] {
    for (const Step& step : steps) {
      for (int i = 0; i < step.singles; ++i, ++next)
        queue_probe(state, batch.queue, hash_of(next), kThreadCount * (next + 1));
      if (step.batch < 0) continue;
      const uint64_t first = next;
      hash_then_probe(state, batch.queue, size_t(step.batch), kThreadCount * (first + 1), [&](Hash128* to) {
        calls.push_back(size_t(step.batch));
        for (int i = 0; i < step.batch; ++i) to[i] = hash_of(first + uint64_t(i));
      });
      next += uint64_t(step.batch);
    }
    drain_probe_queue(state, batch.queue);
  });
  static const std::regex number(R"(Number of Collisions: \d+)");
  return std::regex_replace(out, number, "Number of Collisions: n");
}

// A family of more bits set, or of one, queues more keys between two batches
// than a half holds (a plan whose family is chosen at run time, as
// run_steps' is): the full half is probed at once, still in key order.
TEST(ProbeQueue, ProbesEveryKeyOnceInKeyOrderAcrossBothHalves) {
  output_lock_init();
  const int most = int{kMaxBatchKeys}, between = int{kMaxKeysBetweenBatches};
  const int past_a_half = int{kProbeHalfCapacity} + 3, two_halves = 2 * int{kProbeHalfCapacity};
  const std::vector<Step> steps = {{4, most}, {1, most},           {between, 0}, {0, 1},          {2, 95},
                                   {0, 96},   {3, 97},             {0, -1},      {1, 0},          {between, most},
                                   {0, 7},    {past_a_half, most}, {0, 5},       {two_halves, 2}, {between, -1}};
  std::vector<size_t> calls;
  const std::string out = run_steps(steps, calls);

  uint64_t keys = 0;
  for (const Step& step : steps) keys += uint64_t(step.singles) + uint64_t(std::max(step.batch, 0));
  std::string expected;
  for (uint64_t n = 1; n <= keys; ++n) {
    const uint64_t c = kThreadCount * n;
    if ((c & (c - 1)) == 0) expected += "count 2^^" + std::to_string(progress_exponents(c).count_exponent) + ", covered 2^^" +
                                        std::to_string(progress_exponents(c).covered_exponent) + " key pairs (thread 5)\n";
    expected += "Keys being hashed " + std::to_string(c) + "; Number of Collisions: n ...\n";
  }
  EXPECT_EQ(out, expected);

  // Each batch is hashed by one call; an empty one calls no kernel.
  std::vector<size_t> expected_calls;
  for (const Step& step : steps)
    if (step.batch > 0) expected_calls.push_back(size_t(step.batch));
  EXPECT_EQ(calls, expected_calls);
}

// What the probe leaves in the slot is the fingerprint's six bytes, most
// significant first, whatever the queue's path: the same as the plain probe.
TEST(ProbeQueue, StoresTheSameBytesAsTheProbeOfOneKey) {
  TestTable queued, plain;
  const Hash128 hashes[] = {{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull},
                            {0x00000000000003FFull, 0x8000000000010000ull},
                            {0x000000000FFFFFFFull, 0x00000000FFFF0000ull}};
  LastLevelBatch batch;
  clear_probe_queue(batch.queue);
  WorkerState state{};
  state.table = queued.table();
  for (const Hash128& h : hashes) queue_probe(state, batch.queue, h, 24);
  drain_probe_queue(state, batch.queue);
  for (const Hash128& h : hashes) {
    probe_and_store(plain.table(), h, 24);
    uint8_t top_of_h2[kFingerprintBytes];
    for (int i = 0; i < kFingerprintBytes; ++i) top_of_h2[i] = static_cast<uint8_t>(h.h2 >> (56 - 8 * i));
    EXPECT_EQ(0, std::memcmp(slot_address(queued.table(), h), top_of_h2, kFingerprintBytes));
    EXPECT_EQ(0, std::memcmp(slot_address(queued.table(), h), slot_address(plain.table(), h), kFingerprintBytes));
  }
}

}  // namespace
