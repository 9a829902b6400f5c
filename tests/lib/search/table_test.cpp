// The fingerprint table: addressing, fingerprint bytes, collision and
// overwrite semantics, and collision numbering under concurrent workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/platform/platform.h"
#include "lib/search/table.h"
#include "lib/search/table_clear.h"
#include "testkit/support/capture_stdout.h"
#include "tests/lib/search/test_table.h"

namespace {

const uint8_t* slot_bytes(const TestTable& t, const Hash128& h) { return slot_address(t.table(), h); }

struct Probe {
  std::string output;
  uint64_t collisions;  // counted by this probe
};

Probe probe(const TestTable& t, const Hash128& h, uint64_t visit = 8) {
  uint64_t before = collision_count.load();
  std::string out = capture_stdout([&] { probe_and_store(t.table(), h, visit); });
  return {out, collision_count.load() - before};
}

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { output_lock_init(); }
  TestTable table;
};

TEST_F(TableTest, PositionAndFingerprintOfAKnownHash) {
  Hash128 h{0x0123456789ABCDEFull, 0x0123456789ABCDEFull};
  SlotPosition p = slot_position(h);
  EXPECT_EQ(p.block, 495u);
  EXPECT_EQ(p.slot, 158451u);
  const uint8_t expected[kFingerprintBytes] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};

  // The store: the top six bytes of h2, most significant first, at byte
  // 6 * slot of block 495.
  EXPECT_EQ(probe(table, h).collisions, 0u);
  const uint8_t* at = table.blocks[495] + 6 * 158451;
  EXPECT_EQ(0, std::memcmp(at, expected, sizeof expected));
  EXPECT_EQ(at[-1], 0);
  EXPECT_EQ(at[6], 0);
}

TEST_F(TableTest, ZeroFingerprintCollidesOnAFreshTable) {
  uint64_t before = collision_count.load();
  // A counter past 2^32 shows that the 64-bit argument reaches printf whole.
  Probe first = probe(table, {0x5, 0x000000000000FFFFull}, (uint64_t{1} << 40) + 16);
  EXPECT_EQ(first.collisions, 1u);
  EXPECT_EQ(first.output,
            "Keys being hashed 1099511627792; Number of Collisions: " + std::to_string(before + 1) + " ...\n");
  EXPECT_EQ(probe(table, {0x6, 0x0000000100000000ull}).collisions, 0u) << "any other fingerprint counts nothing";
}

TEST_F(TableTest, LastWriterWinsAndOnlyTheUsedBitsMatter) {
  const Hash128 a{0x0ABCDEF1, 0x1111222233334444ull};
  const Hash128 b{0x0ABCDEF1, 0x5555666677778888ull};
  EXPECT_EQ(probe(table, a).collisions, 0u);
  EXPECT_EQ(probe(table, b).collisions, 0u);
  const uint8_t b_bytes[6] = {0x55, 0x55, 0x66, 0x66, 0x77, 0x77};
  EXPECT_EQ(0, std::memcmp(slot_bytes(table, a), b_bytes, 6)) << "the slot holds the second fingerprint";
  EXPECT_EQ(probe(table, a).collisions, 0u) << "the first fingerprint was overwritten";

  // h1 bits 28..63 and h2 bits 0..15 play no part.
  const Hash128 a_alike{a.h1 ^ 0xFFFFFFFFF0000000ull, a.h2 ^ 0xFFFFull};
  Probe again = probe(table, a_alike, 24);
  EXPECT_EQ(again.collisions, 1u);
  EXPECT_EQ(0, std::memcmp(slot_bytes(table, a), slot_bytes(table, a_alike), 6));
  // A change in any used bit moves the hash elsewhere or changes its fingerprint.
  for (int bit = 0; bit < 28; ++bit)
    EXPECT_EQ(probe(table, {a.h1 ^ (uint64_t{1} << bit), a.h2}).collisions, 0u) << "h1 bit " << bit;
  for (int bit = 16; bit < 64; ++bit)
    EXPECT_EQ(probe(table, {a.h1, a.h2 ^ (uint64_t{1} << bit)}).collisions, 0u) << "h2 bit " << bit;
}

// Eight threads that collide all the time, on few slots: every collision
// number from the first to the last appears exactly once, and every line is
// whole.
TEST_F(TableTest, CollisionNumbersAreUniqueAndLinesWholeUnderContention) {
  constexpr int kPerThread = 4000;
  uint64_t before = collision_count.load();
  std::string out = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreadCount; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kPerThread; ++i)
          probe_and_store(table.table(), {static_cast<uint64_t>(i % 3), 0xFFFF}, uint64_t(8 * (i + 1) + t));
      });
    for (std::thread& thread : threads) thread.join();
  });
  uint64_t counted = collision_count.load() - before;
  EXPECT_EQ(counted, uint64_t{kThreadCount} * kPerThread) << "zero fingerprints on a cleared table collide every time";

  std::regex line_form(R"(Keys being hashed (\d+); Number of Collisions: (\d+) \.\.\.)");
  std::istringstream lines(out);
  std::string line;
  std::set<uint64_t> numbers;
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, line_form)) << line;
    EXPECT_TRUE(numbers.insert(std::stoull(m[2])).second) << "repeated number " << m[2];
  }
  ASSERT_EQ(numbers.size(), counted);
  EXPECT_EQ(*numbers.begin(), before + 1);
  EXPECT_EQ(*numbers.rbegin(), before + counted);
}

}  // namespace

// The clearing threads on a sparse table (every 64th block present, the rest
// null, so that this stays small under ThreadSanitizer): each present block
// dirty before, zero after, the null ones skipped, and every clearing thread
// done when the call returns (the reads below race with none of them).
TEST(TableClear, ClearsEveryPresentBlockAndSkipsTheNullOnes) {
  constexpr int kEvery = 64;
  std::vector<TableBlock*> blocks(kBlockCount, nullptr);
  for (int i = 0; i < kBlockCount; i += kEvery) {
    blocks[i] = static_cast<TableBlock*>(std::malloc(kBlockBytes));
    ASSERT_NE(blocks[i], nullptr);
    std::memset(blocks[i], 0xA5, kBlockBytes);
  }
  clear_table_blocks(blocks.data(), false);
  for (int i = 0; i < kBlockCount; i += kEvery) {
    const TableBlock* block = blocks[i];
    EXPECT_EQ(std::count(block, block + kBlockBytes, TableBlock{0}), static_cast<std::ptrdiff_t>(kBlockBytes))
        << "block " << i;
    std::free(blocks[i]);
  }
}
