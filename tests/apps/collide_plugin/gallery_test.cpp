// The gallery of planted weaknesses, searched for real and judged by both
// reports: the small weaknesses are flagged, by the report the theory says,
// within the keys the theory gives (testkit/plugins/gallery_theory.h).
// Each search is stopped as soon as what the test checks is in its output.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/cli/number.h"
#include "testkit/plugins/gallery_theory.h"
#include "testkit/support/subprocess.h"

namespace {

// A slow machine or a sanitizer build takes longer; a run stops at its condition.
constexpr int kLongestRun = 300000;
constexpr int kSampleBits = 8;
// A test run is one search of one hash, and its workers' order varies with
// the machine's load: the table is written without locks, so a slot's key
// can be replaced before its partner comes and that collision is lost. So
// the table's first collision is held to the keys by which the theory's
// chance of a FAIL is all but certain, not to its 99 %, which one run in a
// hundred would pass.
constexpr double kAllButCertain = 1.0 - 1e-9;

std::string library(const char* plugin) { return native_path(std::string(GALLERY_PLUGIN_DIR) + "/" + plugin + GALLERY_PLUGIN_SUFFIX); }

std::string write_log(const std::string& name, const std::string& text) {
  const std::string path = std::string(GALLERY_TEST_DIR) + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return native_path(path);
}

// The counter of the first collision line: the keys by which the table FAILs.
uint64_t first_collision_counter(const std::string& log) {
  const std::string start = "Keys being hashed ";
  const size_t at = log.find(start);
  uint64_t counter = 0;
  if (at == std::string::npos) return 0;
  const size_t end = log.find(';', at);
  parse_decimal(std::string_view(log).substr(at + start.size(), end - at - start.size()), counter);
  return counter;
}

// The table's 76 bits carrying 40 or 48 random bits: collide_report FAILs at
// the first collision, within the keys by which the theory all but ensures one.
TEST(Gallery, TheTableFlagsTableBitsCarryingFewRandomBits) {
  for (const GalleryEntry& g : {kGallery[0], kGallery[1]}) {
    const ProcessResult search =
        run_until({native_path(COLLIDE_PLUGIN_PATH), "--hash", library(g.plugin)}, kLongestRun,
                  [](const std::string& out) { return out.find("Number of Collisions: ") != std::string::npos; });
    ASSERT_TRUE(search.started) << search.err;
    const std::string log = search.out.substr(0, search.out.find('\n', search.out.find("Number of Collisions: ")) + 1);
    const ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), write_log(std::string(g.name) + ".log", log)});
    EXPECT_EQ(report.exit_status, 2u) << g.name << "\n" << report.out << report.err;
    EXPECT_NE(report.out.find("FAIL: far more collisions than an ideal hash"), std::string::npos) << report.out;
    const uint64_t keys = first_collision_counter(log);
    EXPECT_GT(keys, 0u);
    EXPECT_LE(keys, keys_to_fail(g.weakness, 0, kAllButCertain)) << g.name;
  }
}

// h2 carrying only its top 40 or 48 bits: its low bits agree far too often,
// which collide_pairs' curve of h2's low bits shows at once, while the table,
// whose fingerprint is h2's top 48 bits, sees an ideal hash.
TEST(Gallery, TheSampleFlagsH2CarryingOnlyItsTopBits) {
  const std::filesystem::path dir = std::filesystem::path(GALLERY_TEST_DIR) / "h2_top";
  for (const GalleryEntry& g : {kGallery[3], kGallery[4]}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // Every worker past 2^16 keys: each has written its records before that line.
    const ProcessResult search = run_until(
        {native_path(COLLIDE_PLUGIN_PATH), "--hash", library(g.plugin), "--pairs", native_path(dir.string()),
         "--pairs-bits", std::to_string(kSampleBits)},
        kLongestRun, [](const std::string& out) {
          for (int t = 0; t < 8; ++t)
            if (out.find("count 2^^16, covered 2^^31 key pairs (thread " + std::to_string(t) + ")") == std::string::npos)
              return false;
          return true;
        });
    ASSERT_TRUE(search.started) << search.err;
    const ProcessResult pairs =
        run_program({native_path(COLLIDE_PAIRS_PATH), native_path((dir / "collide_plugin.pairs").string())});
    EXPECT_EQ(pairs.exit_status, 2u) << g.name << "\n" << pairs.out << pairs.err;
    EXPECT_NE(pairs.out.find("far more pairs agreeing in the low 24 bits of h2"), std::string::npos) << pairs.out;
    // The theory's 99 % comes far sooner than 2^16 keys a worker.
    const uint64_t keys = keys_to_fail(g.weakness, kSampleBits, 0.99);
    EXPECT_GT(keys, 0u);
    EXPECT_LE(keys, uint64_t{1} << 16);
    const ProcessResult report =
        run_program({native_path(COLLIDE_REPORT_PATH), write_log(std::string(g.name) + ".log", search.out)});
    EXPECT_EQ(report.exit_status, 0u) << g.name << "\n" << report.out;
  }
}

}  // namespace
