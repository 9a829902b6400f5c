// collide_report on the output of a real search, stopped from outside as a
// user stops one: a weak hash is judged far from ideal.
#include <gtest/gtest.h>

#include <fstream>

#include "testkit/support/subprocess.h"

namespace {

constexpr const char* kTenthCollision = "Number of Collisions: 10 ...";
constexpr int kLongestRun = 80000;

TEST(FarFromIdealSearchReport, RealSearchOfAWeakHashIsJudgedFarFromIdeal) {
  // A 16-bit fingerprint collides within seconds; the search is stopped at
  // its tenth collision, later on a loaded machine or in a sanitizer build.
  const ProcessResult search =
      run_until({native_path(FAR_FROM_IDEAL_SEARCH_PATH)}, kLongestRun,
                [](const std::string& out) { return out.find(kTenthCollision) != std::string::npos; });
  ASSERT_TRUE(search.started);
  ASSERT_NE(search.out.find(kTenthCollision), std::string::npos) << search.out.substr(0, 2000);

  const std::string log = std::string(REPORT_TEST_DIR) + "/far_from_ideal_search_run.log";
  std::ofstream(log, std::ios::binary) << search.out;
  ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), "--title", "weak", native_path(log)});
  ASSERT_TRUE(report.started);
  EXPECT_EQ(report.exit_status, 2u) << report.out << report.err;
  EXPECT_NE(report.out.find("FAIL: far more collisions than an ideal hash"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("significant from key"), std::string::npos) << report.out;
}

}  // namespace
