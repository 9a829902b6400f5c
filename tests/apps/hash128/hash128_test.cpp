// Runs the built hash128 as a user would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "project_version.h"
#include "testkit/support/subprocess.h"

namespace {

const std::string kProgram = native_path(HASH128_PATH);

// The arguments are taken by value so that the program's path can be put in front of them. A
// program that does not start fails the test here, even when the caller checks only the output.
// The input text is handed to the program as its standard input.
ProcessResult hash128(std::vector<std::string> args, const std::string& input = "") {
  args.insert(args.begin(), kProgram);
  ProcessResult r = run_program(args, input);
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

// Byte i is i modulo 256: ramp(400) runs through 0 to 255 and then 0 to 143, so it holds every
// byte value, and bytes out of place change the hash.
std::string ramp(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i & 0xff);
  return s;
}

// A directory that lives as long as the object. It is named after the running test, so it must be
// made inside one, and only one at a time: a second in the same test would get the same path and
// empty it.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    path = std::filesystem::temp_directory_path() /
           ("hash128_test_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left, so a test starts with an empty
    // directory.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  // Returns the path as text, ready to be an argument and to be compared with the label in the
  // output. The stream is closed before the return, so the program sees the whole file.
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::filesystem::path file = path / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file.string();
  }
};

// The first two cases expect the same line, which fixes spooky as the default hash. The label
// repeats the bits in the order given: "3198,3199" stays ascending, although --key-at prints bits
// in descending order.
TEST(Hash128, FirstKeysOfTheSearchers) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--hash", "spooky", "--key-bits", "3199"}, "d1e6b4ece795babe b6d5c05afcd0c390  key-bits=3199\n"},
      {{"--key-bits", "3199"}, "d1e6b4ece795babe b6d5c05afcd0c390  key-bits=3199\n"},
      {{"--hash", "spooky_xxh3", "--key-bits", "3199"}, "63f5fcd371056c5e a6782fd6901743fd  key-bits=3199\n"},
      {{"--hash", "aes", "--key-bits", "3199"}, "cb5bc4139d118383 b20199e8df82fa44  key-bits=3199\n"},
      {{"--hash=xxh3", "--key-bits=3199"}, "ed229841f1d20ec5 40d075488706672c  key-bits=3199\n"},
      {{"--hash", "aes", "--key-bits", "3198,3199"}, "1e9eaee18dd52e65 96a197468cc9f00d  key-bits=3198,3199\n"},
      {{"--hash", "spooky_xxh3", "--key-bits", "0"}, "c79d7c92c3087709 3c4595b74956e129  key-bits=0\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = hash128(c.args);
    ASSERT_TRUE(r.started);
    EXPECT_EQ(r.exit_status, 0u) << c.args.back() << ": " << r.err;
    EXPECT_EQ(r.out, c.line);
    EXPECT_EQ(r.err, "");
  }
}

// The two seeded cases must agree: a seed may have 0x, 0X, leading zeros or no prefix, and naming
// "-" is the same as naming no input. Their input is empty, which is hashed like any other and is
// no error.
TEST(Hash128, StandardInputAndSeeds) {
  const struct {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  } cases[] = {
      {{}, "abc", "a55592cf1ded2df4 7ef8170fd02985d6  -\n"},
      {{"--seed1", "1", "--seed2", "0x2"}, "", "76fe9c85f800c4bd c0814b0f06806a59  -\n"},
      {{"--seed1", "0X0000000000000001", "--seed2=2", "-"}, "", "76fe9c85f800c4bd c0814b0f06806a59  -\n"},
      // Bytes that a text-mode stream would change: CR LF, ^Z, NUL.
      {{"--hash", "aes"}, ramp(16), "250175f0201b4562 e3baf25535050434  -\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = hash128(c.args, c.input);
    EXPECT_EQ(r.exit_status, 0u) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// Lines come out in the order of the arguments, each labelled with the path as it was given. An
// empty file gets a hash too, and is not reported as unreadable.
TEST(Hash128, FilesAreHashedWholeAndInBinary) {
  TempDir dir;
  const std::string ramp400 = dir.write("ramp400", ramp(400));
  const std::string ramp16 = dir.write("ramp16", ramp(16));
  const std::string empty = dir.write("empty", "");
  const ProcessResult r = hash128({ramp400, ramp16, empty});
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(r.out, "e6367accac13de31 0faa4386bb13dc5c  " + ramp400 + "\n" +  //
                       "d723a561b32b5e93 30a6d34edbde323d  " + ramp16 + "\n" +   //
                       "7a65fec8a24295ec d7a296758404604f  " + empty + "\n");
}

TEST(Hash128, UnreadableFileDoesNotStopTheOthers) {
  TempDir dir;
  const std::string first = dir.write("first", ramp(16));
  const std::string missing = (dir.path / "missing").string();
  const std::string directory = dir.path.string();  // opens on some systems, never reads
  const std::string last = dir.write("last", "abc");
  // The bad paths stand between two good ones, so the output shows that the program went on after
  // each failure, while the exit status still remembers them. The expected hash of the first file
  // is the one that the same 16 bytes give on standard input.
  const ProcessResult r = hash128({"--hash", "aes", first, missing, directory, last});
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_EQ(r.out, "250175f0201b4562 e3baf25535050434  " + first + "\n" +  //
                       "5d35821897df5e0f 742fab6efa11ca37  " + last + "\n");
  EXPECT_NE(r.err.find(missing), std::string::npos) << r.err;
  // The directory's path is also the beginning of the missing file's path, so a search for it
  // alone would be satisfied by the other message. The closing quote accepts only a path that ends
  // there.
  EXPECT_NE(r.err.find(directory + "'"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

// Many cases sit just past a limit. 12345678901234567 has 17 hex digits where 64 bits hold 16, and
// 18446744073709551616 is 2^64. Keys of 400 bytes have bits 0 to 3199, so 3200 is refused. Two
// bytes have 16 bits, and the keys with 1 to 5 of them set number 16 + 120 + 560 + 1820 + 4368 =
// 6884, so position 6885 is refused.
TEST(Hash128, BadCommandLinesGetAReasonAHintAndNoOutput) {
  const struct {
    std::vector<std::string> args;
    // Often this is the offending value itself, so the reason must quote what the user typed and
    // not merely name the option.
    const char* says;  // words the reason must contain
  } cases[] = {
      {{"--hash", "md5"}, "md5"},
      {{"--hash"}, "needs a value"},
      {{"--seed1", "xyz"}, "xyz"},
      {{"--seed1", "0x"}, "hex"},
      {{"--seed1", ""}, "--seed1 needs a value (HEX)"},
      {{"--seed2", "12345678901234567"}, "12345678901234567"},
      {{"--seed1", "1", "--seed1", "2"}, "twice"},
      {{"--hash", "aes", "--seed1", "1"}, "aes"},
      {{"--hash", "xxh3", "--seed2", "1"}, "xxh3"},
      {{"--hash", "spooky_xxh3", "--seed1", "1"}, "spooky_xxh3"},
      {{"--key-bits", "3200"}, "3200"},
      {{"--key-bits", "99999999999999999999"}, "range"},
      {{"--key-bits", "5,7,5"}, "twice"},
      {{"--key-bits", "1,,2"}, "empty"},
      {{"--key-bits", ""}, "--key-bits needs a value (LIST)"},
      {{"--key-bits", "1,"}, "empty"},
      {{"--key-bits", "-1"}, "-1"},
      {{"--key-bits", "0x10"}, "0x10"},
      {{"--key-bits", "3199,007"}, "leading zeros"},
      {{"--key-bits", "1", "somefile"}, "key-bits"},
      {{"--bogus"}, "--bogus"},
      {{"--key-at", "0"}, "1 to 2791840427095840"},
      {{"--key-at", "2791840427095841"}, "2791840427095841"},
      {{"--key-at", "18446744073709551616"}, "18446744073709551616"},
      {{"--key-at", "12a"}, "12a"},
      {{"--key-at", "-3"}, "-3"},
      {{"--key-at", ""}, "--key-at needs a value (N)"},
      {{"--key-at", "05"}, "leading zeros"},
      {{"--key-at"}, "needs a value"},
      {{"--position", "1,2,3,4,5,6"}, "6 bits"},
      {{"--position", "3200"}, "3200"},
      {{"--position", "7,7"}, "twice"},
      {{"--position", ""}, "--position needs a value (LIST)"},
      {{"--position", "03199"}, "leading zeros"},
      {{"--key-at", "5", "--hash", "aes"}, "alone"},
      {{"--position", "5", "somefile"}, "alone"},
      {{"--key-at", "1", "--position", "3199"}, "alone"},
      {{"--key-bits", "5", "--position", "5"}, "alone"},
      // A family given by hand: its bits, its positions, its limits.
      {{"--key-bytes", "2", "--key-bits", "16"}, "out of range 0..15"},
      {{"--key-bytes", "2", "--key-at", "6885"}, "1 to 6884"},
      {{"--key-bytes", "2", "--position", "1,2,3,4,5,6"}, "1 to 5"},
      {{"--key-bytes", "2", "--max-bits", "17", "--key-at", "1"}, "a 2-byte key has 1 to 16 bits to set"},
      {{"--max-bits", "8", "--key-at", "1"}, "400-byte keys take at most 6 bits"},
      {{"--key-bytes", "2", "somefile"}, "give one of those"},
      {{"--max-bits", "3"}, "give one of those"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = hash128(c.args);
    const std::string what = testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_status, 64u) << what;
    EXPECT_EQ(r.out, "") << what;
    std::string err = r.err;
    std::erase(err, '\r');  // standard error stays a text stream on Windows
    const std::vector<std::string> lines = split_lines(err);
    // This has to end the test on failure, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2u) << what << ": " << r.err;
    EXPECT_EQ(lines[0].rfind("hash128: ", 0), 0u) << what << ": " << r.err;
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << what << ": " << r.err;
    EXPECT_EQ(lines[1], "Try 'hash128 --help'.") << what;
  }
}

#ifndef _WIN32
// Output that cannot be written is its own failure, whatever was asked:
// status 3 and one line that says so, never the status of an unreadable input.
TEST(Hash128, UnwritableOutputHasItsOwnStatus) {
  TempDir dir;
  const std::string file = dir.write("file", "abc");
  const std::vector<std::string> asks[] = {
      {"--key-at", "5"}, {"--position", "3199"}, {"--key-bits", "3199"}, {file}, {"--version"}, {"--help"}};
  for (const std::vector<std::string>& args : asks) {
    // The shell takes the word after its script as $0, here the program, and the rest as "$@", so
    // each argument arrives whole. exec replaces the shell, which makes the exit status the
    // program's own. Writes to /dev/full fail for lack of space, and only standard output goes
    // there, so the message can still be captured.
    std::vector<std::string> command = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > /dev/full", kProgram};
    command.insert(command.end(), args.begin(), args.end());
    const ProcessResult r = run_program(command);
    const std::string what = testing::PrintToString(args);
    EXPECT_EQ(r.exit_status, 3u) << what << ": " << r.err;
    EXPECT_EQ(r.err, "hash128: cannot write standard output\n") << what;
  }
}
#endif

// Keys and positions of the enumeration as the searchers walk it: the first
// keys, those around the end of the first parent's children, and the last.
TEST(Hash128, KeyAtAndPositionOfKnownKeys) {
  // A key comes before the keys that extend it with lower bits, and higher bits come first.
  // Positions 1 to 5 add one bit each up to the limit of five; then the fifth bit runs from 3195
  // at position 5 down to 0 at 3200. At 3201 the fourth bit steps from 3196 to 3195 and the key is
  // back to four bits. The same order makes bit 0 alone the last key.
  const struct {
    const char* position;
    const char* bits;
  } cases[] = {
      {"1", "3199"},
      {"2", "3199,3198"},
      {"3", "3199,3198,3197"},
      {"5", "3199,3198,3197,3196,3195"},
      {"6", "3199,3198,3197,3196,3194"},
      {"3200", "3199,3198,3197,3196,0"},
      {"3201", "3199,3198,3197,3195"},
      {"3202", "3199,3198,3197,3195,3194"},
      {"2791840427095834", "2"},
      {"2791840427095835", "2,1"},
      {"2791840427095836", "2,1,0"},
      {"2791840427095837", "2,0"},
      {"2791840427095838", "1"},
      {"2791840427095839", "1,0"},
      {"2791840427095840", "0"},
  };
  for (const auto& c : cases) {
    const ProcessResult key = hash128({"--key-at", c.position});
    EXPECT_EQ(key.exit_status, 0u) << key.err;
    EXPECT_EQ(key.out, std::string(c.bits) + "\n") << c.position;
    const ProcessResult position = hash128({"--position", c.bits});
    EXPECT_EQ(position.exit_status, 0u) << position.err;
    EXPECT_EQ(position.out, std::string(c.position) + "\n") << c.bits;
  }
  // Any order of the bits names the same key.
  EXPECT_EQ(hash128({"--position=3198,3196,3199,3197,3195"}).out, "5\n");
  EXPECT_EQ(hash128({"--key-at=3"}).out, "3199,3198,3197\n");
}

TEST(Hash128, KeyAtAndPositionRoundTripAtRandomPositions) {
  const uint64_t total = family_key_count(kDefaultFamily);
  // The fixed seed makes a failure repeatable, and the standard defines this generator's sequence,
  // so the same positions are tried on each platform.
  std::mt19937_64 random(2026);
  for (int i = 0; i < 24; ++i) {
    // Positions count from 1, so the remainder, 0 to total - 1, is moved up by one to reach the
    // last key as well.
    const uint64_t position = 1 + random() % total;
    const ProcessResult key = hash128({"--key-at", std::to_string(position)});
    ASSERT_EQ(key.exit_status, 0u) << key.err;
    EXPECT_EQ(key.out, key_bits_text(key_at_position(position, kDefaultFamily)) + "\n");
    // The program's own output is fed back without its final newline, so the text that --key-at
    // prints must be a list that --position can read.
    const ProcessResult back = hash128({"--position", key.out.substr(0, key.out.size() - 1)});
    EXPECT_EQ(back.out, std::to_string(position) + "\n") << key.out;
  }
}

// The keys of another family, as a searcher run with the same --key-bytes
// and --max-bits walks them (the first keys, the last, every key of two
// bytes at the end), and hashed as the bytes they are.
TEST(Hash128, KeysOfAFamilyGivenByHand) {
  // The largest positions follow from the family. With all 16 bits allowed, two bytes have 2^16 -
  // 1 = 65535 keys, and "1,0" is the one before the last. For 16 bytes and up to 4 bits the count
  // is 128 + 8128 + 341376 + 10668000 = 11017632, the position of bit 0 alone. Position 16 has 16
  // bits set because each step from the first key adds one.
  const struct {
    std::vector<std::string> family;
    const char* position;
    const char* bits;
  } cases[] = {
      {{"--key-bytes", "2"}, "1", "15"},
      {{"--key-bytes", "2"}, "2", "15,14"},
      {{"--key-bytes", "2", "--max-bits", "5"}, "6884", "0"},
      {{"--key-bytes", "2", "--max-bits", "16"}, "16", "15,14,13,12,11,10,9,8,7,6,5,4,3,2,1,0"},
      {{"--key-bytes", "2", "--max-bits", "16"}, "65534", "1,0"},
      {{"--max-bits", "6"}, "6", "3199,3198,3197,3196,3195,3194"},
      {{"--key-bytes", "16", "--max-bits", "4"}, "11017632", "0"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> key_at = c.family, position = c.family;
    key_at.insert(key_at.end(), {"--key-at", c.position});
    position.insert(position.end(), {"--position", c.bits});
    const ProcessResult key = hash128(key_at);
    EXPECT_EQ(key.exit_status, 0u) << key.err;
    EXPECT_EQ(key.out, std::string(c.bits) + "\n") << c.position;
    const ProcessResult back = hash128(position);
    EXPECT_EQ(back.exit_status, 0u) << back.err;
    EXPECT_EQ(back.out, std::string(c.position) + "\n") << c.bits;
  }
  // {15, 0} of two bytes is the bytes 01 80: the same hash as that input.
  for (const char* hash : {"spooky", "spooky_xxh3", "aes", "xxh3"}) {
    const ProcessResult key = hash128({"--hash", hash, "--key-bytes", "2", "--max-bits", "2", "--key-bits", "15,0"});
    const ProcessResult bytes = hash128({"--hash", hash}, std::string("\x01\x80", 2));
    ASSERT_EQ(key.exit_status, 0u) << key.err;
    // The first 33 characters are the two 16-digit halves and the space between them. The labels
    // after them differ, "key-bits=15,0" against "-", so they are left out of the comparison.
    EXPECT_EQ(key.out.substr(0, 33), bytes.out.substr(0, 33)) << hash;
    EXPECT_EQ(key.out.substr(33), "  key-bits=15,0\n");
  }
}

TEST(Hash128, Version) {
  const ProcessResult r = hash128({"--version"});
  EXPECT_EQ(r.exit_status, 0u);
  // The expected number comes from the project's own constant, so a new version needs no change
  // here.
  EXPECT_EQ(r.out, std::string("hash128 ") + kProjectVersion + "\n");
}

TEST(Hash128, HelpPrintsUsage) {
  const ProcessResult r = hash128({"--help"});
  EXPECT_EQ(r.exit_status, 0u);
  // Looking backwards from position 0 can match only at the very start, so the usage line must
  // come first.
  EXPECT_EQ(r.out.rfind("Usage: hash128 [--hash NAME]", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("--key-bits LIST"), std::string::npos);
}

}  // namespace
