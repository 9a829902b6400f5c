// collide_keys as a user runs it: on the built-in searchers' hashes (checked
// against hash128), on a known full collision, and on every collision line of
// a real run of the weak test searcher.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/search/worker.h"
#include "project_version.h"
#include "testkit/searchers/locatable_collisions_plan.h"
#include "testkit/support/collision_windows.h"
#include "testkit/support/subprocess.h"
#include "tests/apps/collide_keys/collide_keys_test_keys.h"

namespace {

const std::string kCollideKeys = native_path(COLLIDE_KEYS_PATH);
const std::string kTestSearchers = native_path(COLLIDE_KEYS_TEST_SEARCHERS_PATH);
const std::string kHash128 = native_path(HASH128_PATH);
const uint64_t kTotal = family_key_count(kDefaultFamily);

ProcessResult run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  ProcessResult r = run_program(args);
  EXPECT_TRUE(r.started) << r.err;
  // Standard error stays a text stream on Windows: its lines end in "\r\n".
  std::erase(r.err, '\r');
  return r;
}

// One printed key: "  key P: H1 H2  key-bits=LIST".
struct PrintedKey {
  uint64_t position = 0;
  Hash128 hash{0, 0};
  std::string bits;
};

bool parse_key_line(const std::string& line, PrintedKey& key) {
  static const std::regex form("  key ([0-9]+): ([0-9a-f]{16}) ([0-9a-f]{16})  key-bits=([0-9,]+)");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  key.position = std::stoull(m[1]);
  key.hash = {std::stoull(m[2], nullptr, 16), std::stoull(m[3], nullptr, 16)};
  key.bits = m[4];
  return true;
}

// "match: key P (worker t) and key Q, VERDICT" and its two key lines.
struct PrintedMatch {
  uint64_t candidate = 0, worker = 0, other = 0;
  std::string verdict;
  PrintedKey keys[2];
};

std::vector<PrintedMatch> matches_of(const std::string& out) {
  static const std::regex form("match: key ([0-9]+) \\(worker ([0-7])\\) and key ([0-9]+), (.*)");
  std::vector<PrintedMatch> found;
  const std::vector<std::string> lines = split_lines(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, form)) continue;
    PrintedMatch match;
    match.candidate = std::stoull(m[1]);
    match.worker = std::stoull(m[2]);
    match.other = std::stoull(m[3]);
    match.verdict = m[4];
    EXPECT_TRUE(i + 2 < lines.size() && parse_key_line(lines[i + 1], match.keys[0]) &&
                parse_key_line(lines[i + 2], match.keys[1]))
        << "a match is followed by its two keys:\n" << out;
    found.push_back(match);
  }
  return found;
}

// `family` is the searcher's options for another family than its own.
std::string hash128_line_of_position(const std::string& hash_name, uint64_t position,
                                     const std::vector<std::string>& family = {}) {
  std::vector<std::string> key_at = {"--key-at", std::to_string(position)};
  key_at.insert(key_at.end(), family.begin(), family.end());
  const ProcessResult bits = run(kHash128, key_at);
  const std::string list = bits.out.substr(0, bits.out.size() - 1);
  std::vector<std::string> hash = {"--hash", hash_name, "--key-bits", list};
  hash.insert(hash.end(), family.begin(), family.end());
  return run(kHash128, hash).out;
}

TEST(CollideKeys, CandidatesHashAsHash128HashesThem) {
  const struct {
    const char* searcher;
    const char* hash;
  } searchers[] = {{"collide_spooky", "spooky"}, {"collide_spooky_xxh3", "spooky_xxh3"}, {"collide_aes", "aes"}};
  for (const auto& s : searchers) {
    const ProcessResult r = run(kCollideKeys, {s.searcher, "123456789016", "--window", "0"});
    ASSERT_EQ(r.exit_status, 4u) << "the candidates alone agree with no other key:\n" << r.out << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 9u) << r.out;
    EXPECT_EQ(lines[0], std::string(s.searcher) +
                            ", counter 123456789016: the finding worker t (0..7) hashed key 123456789016 - t, one of "
                            "keys 123456789009 to 123456789016");
    for (uint64_t i = 0; i < 8; ++i) {
      const uint64_t position = 123456789009 + i;
      EXPECT_EQ(lines[1 + i] + "\n", "  key " + std::to_string(position) + ": " +
                                         hash128_line_of_position(s.hash, position))
          << s.searcher;
    }
    EXPECT_EQ(lines[9], "window: keys 123456789009 to 123456789016 of 2791840427095840 (8 keys)");
    ASSERT_EQ(lines.size(), 12u) << r.out;
    EXPECT_EQ(lines[10],
              "nothing found: no key of keys 123456789009 to 123456789016 agrees with a candidate in the 76 table bits");
    EXPECT_EQ(lines[11].rfind("not found within the window: ", 0), 0u) << lines[11];
  }
}

// A search of another family: its candidates are that family's keys, as
// hash128 hashes them with the same options, and its window is clipped at
// that family's ends; the command to check a key names the family too.
TEST(CollideKeys, KeysOfAFamilyGivenOnTheCommandLine) {
  const std::vector<std::string> family = {"--key-bytes", "2", "--max-bits", "5"};
  for (const char* hash : {"spooky", "aes", "xxh3"}) {
    const std::string searcher = std::string("collide_") + hash;
    std::vector<std::string> args = {searcher, "6888"};
    args.insert(args.end(), family.begin(), family.end());
    const ProcessResult r = run(kCollideKeys, args);
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out << r.err;
    EXPECT_EQ(lines[0], searcher + ", counter 6888: the finding worker t (0..7) hashed key 6888 - t, one of keys 6881 "
                                   "to 6884");
    for (uint64_t i = 0; i < 4; ++i)
      EXPECT_EQ(lines[1 + i] + "\n",
                "  key " + std::to_string(6881 + i) + ": " + hash128_line_of_position(hash, 6881 + i, family))
          << searcher;
    EXPECT_EQ(lines[5], "window: keys 1 to 6884 of 6884 (6884 keys, clipped at both ends of the enumeration)");
    const bool found = r.out.find("\nmatch: ") != std::string::npos;
    EXPECT_EQ(r.exit_status, found || r.out.find("\nzero fingerprint: ") != std::string::npos ? 0u : 4u) << r.out;
    if (found) {
      EXPECT_NE(r.out.find("check a key with: hash128 --hash " + std::string(hash) +
                           " --key-bytes 2 --max-bits 5 --key-bits LIST"),
                std::string::npos)
          << r.out;
    }
  }
  // The family's own counters only.
  ProcessResult past = run(kCollideKeys, {"collide_spooky", "6896", "--key-bytes", "2"});
  EXPECT_EQ(past.exit_status, 64u);
  EXPECT_NE(past.err.find("beyond the enumeration of 6884 keys"), std::string::npos) << past.err;
  ProcessResult none = run(kCollideKeys, {"collide_spooky", "8", "--key-bytes", "400", "--max-bits", "7"});
  EXPECT_EQ(none.exit_status, 64u);
  EXPECT_NE(none.err.find("400-byte keys take at most 6 bits"), std::string::npos) << none.err;
}

TEST(CollideKeys, WindowIsClippedAtTheEndsAndSaysSo) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string window;
  } cases[] = {
      {kCollideKeys, {"collide_spooky", "8", "--window", "1000"},
       "window: keys 1 to 1008 of 2791840427095840 (1008 keys, clipped at the first key of the enumeration)"},
      {kCollideKeys, {"collide_aes", "2791840427095840", "--window=100"},
       "window: keys 2791840427095733 to 2791840427095840 of 2791840427095840 (108 keys, clipped at the last key of "
       "the enumeration)"},
      {kCollideKeys, {"collide_spooky", "1000000", "--window", "1000"},
       "window: keys 998993 to 1001000 of 2791840427095840 (2008 keys)"},
      {kTestSearchers, {"small_keys_search", "800", "--window", "18446744073709551615"},
       "window: keys 1 to 6884 of 6884 (6884 keys, clipped at both ends of the enumeration)"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.program, c.args);
    // Found (a match, or a zero fingerprint that explains the line) or not found within the window.
    const bool found = r.out.find("\nmatch: ") != std::string::npos || r.out.find("\nzero fingerprint: ") != std::string::npos;
    EXPECT_EQ(r.exit_status, found ? 0u : 4u) << r.out << r.err;
    EXPECT_EQ(r.out.find("\nnot found within the window: ") != std::string::npos, !found) << r.out;
    EXPECT_NE(r.out.find("\n" + c.window + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("count 2^^"), std::string::npos) << "the walk's own progress lines:\n" << r.out;
  }
}

TEST(CollideKeys, KnownFullCollisionGetsTheFullVerdictFromEitherSide) {
  const std::string first_bits = "3199,3198,3197,3196,3195", twin_bits = "3199,3198,3197,3196,2200";
  // The twin is found by worker 0 at counter 1000; the first twin is one of
  // the candidates of counter 8, as worker 3's.
  const struct {
    std::string counter;
    uint64_t candidate, worker, other;
    std::string candidate_bits, other_bits;
  } cases[] = {
      {"1000", kTwinKeyPosition, 0, kFirstTwinPosition, twin_bits, first_bits},
      {"8", kFirstTwinPosition, 3, kTwinKeyPosition, first_bits, twin_bits},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(kTestSearchers, {"full_collision_search", c.counter, "--window", "2000"});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    const std::vector<PrintedMatch> matches = matches_of(r.out);
    ASSERT_EQ(matches.size(), 1u) << r.out;
    const PrintedMatch& m = matches[0];
    EXPECT_EQ(m.candidate, c.candidate);
    EXPECT_EQ(m.worker, c.worker);
    EXPECT_EQ(m.other, c.other);
    EXPECT_EQ(m.verdict, "a 128-bit collision");
    EXPECT_EQ(m.keys[0].bits, c.candidate_bits);
    EXPECT_EQ(m.keys[1].bits, c.other_bits);
    EXPECT_EQ(m.keys[0].hash.h1, m.keys[1].hash.h1);
    EXPECT_EQ(m.keys[0].hash.h2, m.keys[1].hash.h2);
    // Both hashes are the first twin's real SpookyHash.
    EXPECT_EQ(run(kHash128, {"--hash", "spooky", "--key-bits", first_bits}).out,
              hash_line(m.keys[1].hash.h1, m.keys[1].hash.h2, "key-bits=" + first_bits) + "\n");
    EXPECT_NE(r.out.find("\nfound 1 key agreeing with a candidate in the 76 table bits\n"), std::string::npos)
        << r.out;
  }
}

// Two candidates of the counter that collide find each other: one pair, printed once.
TEST(CollideKeys, TwoCandidatesThatCollideAreOnePair) {
  const ProcessResult r = run(kTestSearchers, {"candidate_collision_search", "8", "--window", "2000"});
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  const std::vector<PrintedMatch> matches = matches_of(r.out);
  ASSERT_EQ(matches.size(), 1u) << r.out;
  EXPECT_EQ(matches[0].candidate, kFirstTwinPosition);
  EXPECT_EQ(matches[0].other, kCandidateTwinPosition);
  EXPECT_EQ(matches[0].verdict, "a 128-bit collision");
  EXPECT_NE(r.out.find("\nfound 1 key agreeing with a candidate in the 76 table bits\n"), std::string::npos) << r.out;
}

// Every collision line of a short run of the weak searcher (its output up
// to the kLocated-th collision line, all that a run stopped then prints) is
// located: a candidate of its counter has a partner whose table bits agree
// (or a zero fingerprint, which matches a slot no key had reached), and both
// keys are the keys at the positions printed.
TEST(CollideKeys, EveryCollisionOfALocatableCollisionsSearchIsLocated) {
  constexpr size_t kLocated = 6;
  // Stopped once the collisions have come; a busy machine may take longer.
  const ProcessResult search =
      run_until({native_path(LOCATABLE_COLLISIONS_SEARCH_PATH)}, 12000, [](const std::string& out) {
        return first_collision_windows(out, kLocated).size() == kLocated;
      });
  ASSERT_TRUE(search.started);
  const std::vector<CollisionWindow> located = first_collision_windows(search.out, kLocated);
  ASSERT_EQ(located.size(), kLocated) << "the weak hash collides within seconds";

  for (const auto& [counter, window] : located) {
    const ProcessResult r = run(kTestSearchers, {"locatable_collisions_search", counter, "--window", window});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    const std::vector<PrintedMatch> matches = matches_of(r.out);
    EXPECT_TRUE(!matches.empty() || r.out.find("\nzero fingerprint: key ") != std::string::npos)
        << "counter " << counter << ":\n" << r.out;
    const uint64_t n = std::stoull(counter);
    for (const PrintedMatch& m : matches) {
      EXPECT_EQ(m.candidate + m.worker, n);
      EXPECT_EQ(m.keys[0].position, m.candidate);
      EXPECT_EQ(m.keys[1].position, m.other);
      for (const PrintedKey& k : m.keys) {
        const KeyBits bits = key_at_position(k.position, kDefaultFamily);
        EXPECT_EQ(k.bits, key_bits_text(bits)) << "the key at " << k.position;
        uint8_t key[kKeyBytes] = {};
        for (int i = 0; i < bits.count; ++i) flip_key_bit(key, bits.bits[i]);
        const Hash128 h = LocatableCollisionsPlan::hash(key, kKeyBytes);
        EXPECT_EQ(k.hash.h1, h.h1) << k.position;
        EXPECT_EQ(k.hash.h2, h.h2) << k.position;
      }
      EXPECT_EQ(m.keys[0].hash.h1 & ((1u << 28) - 1), m.keys[1].hash.h1 & ((1u << 28) - 1));
      EXPECT_EQ(m.keys[0].hash.h2 >> 16, m.keys[1].hash.h2 >> 16);
      EXPECT_EQ(m.verdict.rfind("table bits only (h1 and h2 differ in ", 0), 0u) << m.verdict;
    }
  }
}

TEST(CollideKeys, BadInputGetsAReasonAndAHint) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "needs a searcher"},
      {{"collide_spooky"}, "needs a searcher"},
      {{"collide_md5", "8"}, "unknown searcher 'collide_md5'"},
      {{"spooky", "8"}, "unknown searcher"},
      {{"collide_spooky", "0"}, "multiples of 8"},
      {{"collide_spooky", "12"}, "multiples of 8"},
      {{"collide_spooky", "2791840427095848"}, "beyond the enumeration"},
      {{"collide_spooky", "99999999999999999999999"}, "not a decimal counter"},
      {{"collide_spooky", "8k"}, "not a decimal counter"},
      {{"collide_spooky", "08"}, "no sign or leading zeros"},
      {{"collide_spooky", "+8"}, "no sign or leading zeros"},
      {{"collide_spooky", "8", "--window", "010"}, "no sign or leading zeros"},
      {{"collide_spooky", "8", "9"}, "too many"},
      {{"collide_spooky", "8", "--window"}, "--window needs a value (KEYS)"},
      {{"collide_spooky", "8", "--window", "-5"}, "'-5'"},
      {{"collide_spooky", "8", "--window=2^30"}, "'2^30'"},
      {{"collide_spooky", "8", "--window", "1", "--window", "2"}, "twice"},
      {{"collide_spooky", "8", "--keys"}, "unknown option '--keys'"},
  };
  for (const auto& c : cases) {
    ProcessResult r = run(kCollideKeys, c.args);
    std::erase(r.err, '\r');  // standard error stays a text stream on Windows
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_status, 64u) << what;
    EXPECT_EQ(r.out, "") << what;
    EXPECT_EQ(r.err.rfind("collide_keys: ", 0), 0u) << what << ": " << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << what << ": " << r.err;
    EXPECT_TRUE(r.err.ends_with("\nTry 'collide_keys --help'.\n")) << what << ": " << r.err;
  }
  // The last counter a searcher can print is still good (and nothing agrees with it in its window).
  EXPECT_EQ(run(kCollideKeys, {"collide_spooky", "2791840427095840", "--window", "0"}).exit_status, 4u);
}

// A window too narrow for the earlier key is a failure to find it, not
// success; output that cannot be written is a failure of its own.
TEST(CollideKeys, NotFoundAndUnwritableOutputHaveTheirStatuses) {
  // The full collision's twins stand kTwinKeyPosition - kFirstTwinPosition keys apart.
  const uint64_t apart = kTwinKeyPosition - kFirstTwinPosition;
  ProcessResult r = run(kTestSearchers, {"full_collision_search", "1000", "--window", std::to_string(apart - 8)});
  EXPECT_EQ(r.exit_status, 4u) << r.out << r.err;
  EXPECT_NE(r.out.find("\nnothing found: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nnot found within the window: "), std::string::npos) << r.out;
  r = run(kTestSearchers, {"full_collision_search", "1000", "--window", std::to_string(apart)});
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  EXPECT_EQ(matches_of(r.out).size(), 1u) << r.out;
#ifndef _WIN32
  for (const char* args : {"full_collision_search 1000 --window 2000", "--version"}) {
    r = run("/bin/sh", {"-c", "exec \"$0\" " + std::string(args) + " > /dev/full", kTestSearchers});
    EXPECT_EQ(r.exit_status, 3u) << args << ": " << r.err;
    EXPECT_NE(r.err.find("collide_keys: cannot write standard output\n"), std::string::npos) << args << ": " << r.err;
  }
#endif
}

TEST(CollideKeys, VersionAndHelp) {
  EXPECT_EQ(run(kCollideKeys, {"--version"}).out, std::string("collide_keys ") + kProjectVersion + "\n");
  const ProcessResult help = run(kCollideKeys, {"--help"});
  EXPECT_EQ(help.exit_status, 0u);
  EXPECT_EQ(help.out.rfind("Usage: collide_keys SEARCHER N [--window KEYS] [--key-bytes L] [--max-bits S]\n", 0), 0u)
      << help.out;
  EXPECT_NE(help.out.find("collide_spooky, collide_spooky_xxh3, collide_aes"), std::string::npos) << help.out;
}

}  // namespace
