// collide_pairs end to end, as a user runs it: synthetic record files of
// slices or a whole search, the report, the exit status, the plot, the
// buckets and their sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <xxhash.h>

#include "lib/keys/key_position.h"
#include "lib/keys/key_text.h"
#include "lib/pairs_merge/pairs_curves.h"
#include "lib/report_common/format.h"
#include "testkit/support/sample_records.h"
#include "testkit/support/json_compare.h"
#include "testkit/support/subprocess.h"
#include "testkit/support/xml_check.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#endif

namespace {

// The program's path in the form the platform's command lines take. The run() below puts it first
// in its arguments, while the interrupt test execs COLLIDE_PAIRS_PATH itself, because it needs the
// child's process id.
const std::string kProgram = native_path(COLLIDE_PAIRS_PATH);

// Paths are UTF-8; std::filesystem opens them as such on Windows too.
std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A fresh directory of the test's own; its files by native path.
struct TestDir {
  // The directory as this process opens it. Names handed to the program, or looked for in its
  // messages, go through path() instead, which gives their native form.
  std::string host;
  // Emptying the directory first keeps files of an earlier run from counting in exists() or
  // entries(). Two tests with the same directory name would erase each other's files, so each name
  // here is used once.
  explicit TestDir(const std::string& name) : host(std::string(PAIRS_TEST_DIR) + "/" + name) {
    std::filesystem::remove_all(as_path(host));
    std::filesystem::create_directories(as_path(host));
  }
  std::string path(const std::string& file) const { return native_path(host + "/" + file); }
  // An existing file is replaced whole, which lets a test damage a file and then put it back. The
  // unnamed stream closes at the end of its statement, so the bytes have left its buffer before
  // the path is returned.
  std::string write(const std::string& file, const std::string& bytes) const {
    std::ofstream(as_path(host + "/" + file), std::ios::binary) << bytes;
    return path(file);
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(as_path(host + "/" + file)); }
  // Counts what stands directly in the directory, by walking from its first entry to the empty
  // iterator that marks the end. A test uses it to show that nothing but the result is left.
  size_t entries() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(as_path(host)), {}));
  }
};

// Opened in binary so that line ends are compared as written. A file that cannot be opened reads
// as an empty string, not as an error, so a caller that needs the file must check for that.
std::string read_text(const std::string& host_path) {
  std::ifstream in(as_path(host_path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Fails the test if the program could not be started, but leaves the exit status to the caller,
// since many tests here expect a status other than 0.
ProcessResult run(std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  ProcessResult r = run_program(args);
  EXPECT_TRUE(r.started) << r.err;
  return r;
}

// The name has the form SEARCHER.slice-K-of-N.pairs, for example
// collide_spooky.slice-2-of-16.pairs. The form matters where a file's header is cut short: the
// program then takes the slice from the name.
std::string file_name(const std::string& searcher, uint64_t k, uint64_t n) {
  return searcher + ".slice-" + std::to_string(k) + "-of-" + std::to_string(n) + ".pairs";
}

// An ideal-like search of the 1.4 * 10^9 keys of the 22-byte keys with 1 to
// 5 bits set in 16 slices sampled by 12 bits: slices 0 and 1 complete,
// slice 2 cut short halfway; about 21,000 records a whole slice.
constexpr KeyFamily kFamily = {22, 5};
// The count is the sum of C(176, i) for i from 1 to 5, as 22 bytes hold 176 bits: 1,368,442,636
// keys. A sixteenth of them is about 85.5 million.
const uint64_t kTotal = family_key_count(kFamily);
constexpr uint64_t kSlices = 16;
// Sampling by 12 bits keeps about one key in 4,096, so a slice of 85.5 million keys leaves some
// 20,900 records.
constexpr int kBits = 12;

// The seed is fixed, so two calls with one gap give the same records and a test can compare runs
// over separate copies. A gap below 4,096 makes records denser than the 12 sampled bits allow an
// ideal hash, which is how the biased sample is made.
std::vector<SyntheticSampleFile> ideal_slices(double mean_gap = 1 << kBits) {
  TestRandom random{7};
  std::vector<SyntheticSampleFile> specs;
  for (uint64_t k = 0; k < 3; ++k) {
    // The range's two ends are both keys of the slice, so a slice holds last - first + 1 keys; the
    // counts of covered keys below depend on this.
    const SliceRange range = slice_range(k, kSlices, kTotal);
    // Slice 2 stops at the middle of its range, the others at their last key. The random generator
    // is shared by the three files, so a change to one slice's records also changes those of the
    // slices after it.
    specs.push_back(ideal_like_file(k, kSlices, kFamily, kBits, k == 2 ? range.first + (range.last - range.first) / 2
                                                                      : range.last,
                                    mean_gap, random));
  }
  return specs;
}

// The paths come back in the order of the specs, so paths[i] is the file of specs[i]. Two specs
// with the same searcher, K and N would be written to one file, the second over the first.
std::vector<std::string> write_specs(const TestDir& dir, const std::vector<SyntheticSampleFile>& specs) {
  std::vector<std::string> paths;
  for (const SyntheticSampleFile& s : specs) paths.push_back(dir.write(file_name(s.searcher, s.k, s.n), sample_file_bytes(s)));
  return paths;
}

// Counted by sampled_indexes and not by the size of records, because records also holds the
// workers' marks, which stand at position 0 and are not sampled keys.
uint64_t sampled_count(const std::vector<SyntheticSampleFile>& specs) {
  uint64_t count = 0;
  for (const SyntheticSampleFile& s : specs) count += sampled_indexes(s).size();
  return count;
}

// The report's value for a label: "  records merged      49,152 (M)" -> "49,152 (M)".
std::string field(const std::string& report, const std::string& label) {
  // The blank after the label keeps "record file" from matching "record files". It does not tell
  // "records" from "records merged": the first matching line wins, so a lookup of "records" relies
  // on its own line coming first in the report.
  for (const std::string& line : split_lines(report))
    if (line.starts_with("  " + label + " ")) {
      // The search for the value starts just behind the two blanks of indent and the label. For
      // "slices", six letters long, that is index 8, the first blank of the padding.
      const size_t value = line.find_first_not_of(' ', label.size() + 2);
      return value == std::string::npos ? "" : line.substr(value);
    }
  // A text that says which label is missing, so that a failed comparison explains itself and a
  // missing line is not mistaken for an empty value.
  return "(no field " + label + ")";
}

// The observed count of the curve's line for b: "  64   499,501  ..." -> "499,501".
std::string curve_count(const std::string& report, int bits) {
  // The blanks on both sides make the whole number match, so b = 6 would not find the line of 64.
  // If several lines begin with the same b, the first one is taken.
  const std::string start = "  " + std::to_string(bits) + "  ";
  for (const std::string& line : split_lines(report))
    if (line.starts_with(start)) {
      std::istringstream words(line);
      std::string b, observed;
      words >> b >> observed;
      return observed;
    }
  return "(no curve line for b = " + std::to_string(bits) + ")";
}

// "full collision " is 15 characters long, so line[15] is the first character of the collision's
// number. The digit test leaves out lines that begin alike but list no pair, and the length test
// keeps the index within the line.
size_t listed_collisions(const std::string& report) {
  size_t count = 0;
  for (const std::string& line : split_lines(report))
    if (line.starts_with("full collision ") && line.size() > 15 && line[15] >= '0' && line[15] <= '9') ++count;
  return count;
}

// Runs every bucket of P bits over `inputs` into DIR/bucket-B, and returns their paths.
std::vector<std::string> bucket_results(const TestDir& dir, const std::vector<std::string>& inputs, int p) {
  // P bits make 2^P buckets, numbered from 0: for P = 2 they are 0/2, 1/2, 2/2 and 3/2. Each reads
  // the same inputs, and the results are returned in bucket order.
  std::vector<std::string> results;
  for (int b = 0; b < 1 << p; ++b) {
    results.push_back(dir.path("bucket-" + std::to_string(b)));
    std::vector<std::string> args = {"--bucket", std::to_string(b) + "/" + std::to_string(p), "--out", results.back()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProcessResult r = run(args);
    // A bucket exits with 0 even when the inputs hold full collisions, as several tests plant
    // them: a part of a merge gives no verdict, and status 2 comes from the sum.
    EXPECT_EQ(r.exit_status, 0u) << r.err;
  }
  return results;
}

ProcessResult run_sum(const std::vector<std::string>& results) {
  std::vector<std::string> args = {"--sum"};
  args.insert(args.end(), results.begin(), results.end());
  return run(args);
}

// The report of a plain merge, from its fields and the lists of slices to the plot. The files are
// given as slices 2, 0, 1, so the order of the slices in the report cannot come from the command
// line.
TEST(CollidePairs, IdealLikeSlicesStayWithinTheCurve) {
  const TestDir dir("ideal");
  const std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::vector<std::string> paths = write_specs(dir, specs);
  const std::string svg = dir.path("curve.svg");
  const ProcessResult r = run({"--svg", svg, paths[2], paths[0], paths[1]});
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(field(r.out, "key family"), "22-byte keys with 1 to 5 bits set (" + group_digits(kTotal) + " keys)");
  EXPECT_EQ(field(r.out, "record files"), "3 slice files of collide_spooky");
  EXPECT_EQ(field(r.out, "slices"), "2 complete, 1 cut short, 13 missing, of 16");
  const uint64_t records = sampled_count(specs);
  EXPECT_EQ(field(r.out, "records merged"), group_digits(records) + " (M)");
  // Every record is covered: the generator marks every worker where it stops.
  EXPECT_EQ(field(r.out, "records").substr(0, group_digits(records).size() + 1), group_digits(records) + " ");
  // Positions count from 1, so the last key of slice 1 is also the number of keys in slices 0 and
  // 1. Slice 2 adds the keys from its first to its middle one, both included, hence the 1 at the
  // end.
  const SliceRange s2 = slice_range(2, kSlices, kTotal);
  const uint64_t covered = slice_range(1, kSlices, kTotal).last + (s2.last - s2.first) / 2 + 1;
  // Only the beginning of the field is compared, as more text may follow the count on that line.
  EXPECT_EQ(field(r.out, "keys covered").substr(0, group_digits(covered).size()), group_digits(covered));
  EXPECT_NE(field(r.out, "verdict").find("like an ideal hash"), std::string::npos);
  EXPECT_NE(r.out.find("complete: slices 0-1\ncut short: slice 2 (" + paths[2] + ") covers"), std::string::npos);
  EXPECT_NE(r.out.find("missing: slices 3-15\n"), std::string::npos);
  // The curve's first and last points: b runs from 24 to 64, which makes 41 lines.
  EXPECT_NE(r.out.find("\n  24  "), std::string::npos);
  EXPECT_NE(r.out.find("\n  64  "), std::string::npos);
  const std::string plot = read_text(dir.host + "/curve.svg");
  EXPECT_TRUE(plot.starts_with("<?xml")) << plot.substr(0, 100);
  EXPECT_NE(plot.find("id=\"observed\""), std::string::npos);
  EXPECT_EQ(std::count(plot.begin(), plot.end(), '\n') > 40, true);
}

// A whole search's file, cut short: the search is one file.
TEST(CollidePairs, WholeSearchCutShort) {
  const TestDir dir("whole");
  TestRandom random{3};
  // Slice 0 of 1 is how a whole search is written. It stops after a quarter of the enumeration,
  // 342,110,659 keys, which at one key in 65,536 leaves about 5,200 records.
  SyntheticSampleFile contents = ideal_like_file(0, 1, kFamily, 16, kTotal / 4, 1 << 16, random);
  contents.searcher = "collide_aes";
  const std::string path = dir.write("collide_aes.pairs", sample_file_bytes(contents));
  const ProcessResult r = run({path});
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  EXPECT_EQ(field(r.out, "record file"), path + " (a whole search of collide_aes)");
  EXPECT_NE(r.out.find("cut short: the search (" + path + ") covers " + group_digits(kTotal / 4) + " of "),
            std::string::npos)
      << r.out;
  // A search of one slice has no other slices, so a list of missing ones must not appear even
  // though most keys are not covered.
  EXPECT_EQ(r.out.find("missing:"), std::string::npos);
}

#ifdef __linux__
// A record file's searcher name may hold any byte above a blank but / and \:
// the report shows its controls and stray bytes escaped, and the plot that
// the name titles stays well-formed.
TEST(CollidePairs, AHostileSearcherNameIsShownEscaped) {
  const TestDir dir("hostile");
  TestRandom random{5};
  SyntheticSampleFile contents = ideal_like_file(0, 1, kDefaultFamily, 16, 1 << 20, 1 << 16, random);
  // A byte that cannot stand in UTF-8, a one-byte control, and a control that is well-formed UTF-8
  // in two bytes: three different reasons to escape. The letters after the escapes are not hex
  // digits, so each escape ends where it should.
  contents.searcher = "m\xffi\x7fne\xc2\x9b";
  const std::string path = dir.write("hostile.pairs", sample_file_bytes(contents));
  const ProcessResult r = run({"--svg", dir.path("plot.svg"), path});
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  EXPECT_TRUE(r.out.starts_with("Sampled pairs report: m\\xffi\\x7fne\\xc2\\x9b\n")) << r.out;
  EXPECT_EQ(field(r.out, "record file"), path + " (a whole search of m\\xffi\\x7fne\\xc2\\x9b)");
  // The plot's title comes from the searcher's name, and one raw control or stray byte in it would
  // make the XML ill-formed.
  EXPECT_EQ(xml_errors(dir.path("plot.svg")), "");
}
#endif

// Two keys far apart with one hash: named by their positions, their bits and
// hash128's line, in built-in searchers' 3200-bit enumeration.
TEST(CollidePairs, NamesBothKeysOfEveryFullCollision) {
  const TestDir dir("full");
  const uint64_t total = family_key_count(kDefaultFamily);
  const uint64_t n = 1'000'000;
  TestRandom random{11};
  std::vector<SyntheticSampleFile> specs;
  // One slice in a million still holds about 2.8 billion keys, some 2,660 records when sampled by
  // 20 bits, so the indexes 100 and 7 used below exist. Slice 5 comes before slice 900,000, so the
  // first key's position is the smaller and the distance between the two cannot wrap below zero.
  for (uint64_t k : {5u, 900'000u}) {
    const SliceRange range = slice_range(k, n, total);
    specs.push_back(ideal_like_file(k, n, kDefaultFamily, 20, range.last, 1 << 20, random));
  }
  const size_t a = sampled_indexes(specs[0])[100], b = sampled_indexes(specs[1])[7];
  // Only the hash is copied and the record keeps its own position. Both files are sampled by the
  // same 20 bits, so the copied h1 still belongs in the second file.
  specs[1].records[b].h1 = specs[0].records[a].h1;
  specs[1].records[b].h2 = specs[0].records[a].h2;
  // Copied after the hash was planted, so both records carry the shared hash and each key's
  // expected line below can be built from its own record.
  const SampleRecord first = specs[0].records[a], second = specs[1].records[b];
  const ProcessResult r = run(write_specs(dir, specs));
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  EXPECT_NE(field(r.out, "verdict").find("FAIL: 1 pair of keys equal in all 128 bits"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("full collision 1: keys " + group_digits(first.position) + " and " +
                       group_digits(second.position) + " of the enumeration, " +
                       group_digits(second.position - first.position) + " apart\n"),
            std::string::npos)
      << r.out;
  for (const SampleRecord& key : {first, second}) {
    const std::string line = "  " + hash_line(key.h1, key.h2, "key-bits=" +
                                              key_bits_text(key_at_position(key.position, kDefaultFamily))) + "\n";
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

// The two ways to fail without a full collision: too many pairs that agree in many bits, and too
// many records for the bits they are sampled by.
TEST(CollidePairs, FailsOnAnExcessOfAgreeingPairsOrABiasedSample) {
  const TestDir dir("excess");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  TestRandom random{99};
  const std::vector<size_t> sampled = sampled_indexes(specs[1]);
  // The indexes 2i and 2i + 1 never overlap, so the 30 pairs are separate and no record is changed
  // twice. About 52,000 records make 1.4 billion pairs, of which an ideal hash lets about 0.001
  // agree in 40 given bits, so 30 are far beyond chance.
  for (size_t i = 0; i < 30; ++i) plant_agreement(specs[1], sampled[2 * i], sampled[2 * i + 1], 40, random);
  ProcessResult r = run(write_specs(dir, specs));
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  EXPECT_NE(field(r.out, "verdict").find("FAIL: far more pairs agreeing in the top 40 bits of h2"), std::string::npos)
      << r.out;
  // The planted pairs add no records, so the verdict must blame the curve alone and not the number
  // of records as well.
  EXPECT_EQ(field(r.out, "verdict").find("records than"), std::string::npos) << r.out;

  const TestDir biased_dir("biased");
  // A mean gap of 0.9 * 4,096 gives about 11% more records: near 58,000 where 52,200 are expected.
  // Chance moves that count by about 230, so the excess is some 25 times as large.
  r = run(write_specs(biased_dir, ideal_slices(0.9 * (1 << kBits))));
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  // D = 12: 41 + 40 + 29 points of the curves, the full collisions and the records' count share the threshold.
  EXPECT_EQ(field(r.out, "verdict"),
            "FAIL: far more records than an ideal hash samples: the sampled bits of h1 are biased (chance below "
            "1e-06 / 112 = 8.93e-09 each)");
}

// A searcher stopped while writing leaves a torn last record: dropped with a
// note, the rest read as if it were not there.
TEST(CollidePairs, DropsATornLastRecord) {
  const TestDir dir("torn");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::vector<std::string> whole = write_specs(dir, specs);
  const ProcessResult clean = run(whole);
  // The length is given, so the tail is exactly 5 bytes, fewer than the 24 of a record. It goes
  // into a file of another name, and the whole copy of slice 2 stays on disk but is not passed to
  // the second run.
  specs[2].tail = std::string("\x01\x02\x03\x04\x05", 5);
  const std::string torn = dir.write("torn.slice-2-of-16.pairs", sample_file_bytes(specs[2]));
  const ProcessResult r = run({whole[0], whole[1], torn});
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_NE(r.out.find("note: " + torn + " ends in a torn record (5 bytes of 24), dropped"), std::string::npos) << r.out;
  // Single fields are compared and not the whole report, which differs anyway in the note and in
  // the path of slice 2.
  for (const char* label : {"records", "records merged", "keys covered", "birthday curve"})
    EXPECT_EQ(field(r.out, label), field(clean.out, label)) << label;
}

// Sorted runs on disk (a tiny --memory) give the report of the sort in memory.
TEST(CollidePairs, SortOnDiskEqualsSortInMemory) {
  const TestDir dir("disk");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  // With a full collision in the data, the comparison also covers the list of colliding keys and
  // status 2, not just the counts.
  plant_full_collision(specs[2], sampled_indexes(specs[2])[3], sampled_indexes(specs[2])[400]);
  const std::vector<std::string> paths = write_specs(dir, specs);
  std::vector<std::string> args = paths;
  const ProcessResult memory = run(args);
  args.insert(args.begin(), {"--memory", "65536"});  // about 18 runs
  const ProcessResult disk = run(args);
  EXPECT_EQ(memory.exit_status, 2u);
  EXPECT_EQ(disk.exit_status, 2u) << disk.err;
  EXPECT_EQ(disk.out, memory.out);
  // Beside --out, the runs' directory is gone once the result is written.
  const TestDir out_dir("disk-out");
  args = paths;
  // 64K is 65,536 bytes, the least that --memory takes, so this bucket too sorts on disk. With
  // --out, the sorted runs are kept in the result's directory, which is why the test gives that
  // directory to the result alone.
  args.insert(args.begin(), {"--memory", "64K", "--bucket", "0/1", "--out", out_dir.path("result")});
  const ProcessResult bucket = run(args);
  EXPECT_EQ(bucket.exit_status, 0u) << bucket.err;
  EXPECT_TRUE(out_dir.exists("result"));
  // One entry, the result itself: a directory of runs left behind would make it two.
  EXPECT_EQ(out_dir.entries(), 1u);
}

// The buckets of P bits, summed, give one merge's report byte for byte.
TEST(CollidePairs, BucketsSummedEqualOneMerge) {
  const TestDir dir("buckets");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  // specs[1 - 1] is specs[0], so both records are of slice 0 and the indexes fit the file they are
  // used on.
  plant_full_collision(specs[0], sampled_indexes(specs[0])[1], sampled_indexes(specs[1 - 1])[2]);
  const std::vector<std::string> paths = write_specs(dir, specs);
  // The list mixes the two kinds of line end. A carriage return kept in the second name would make
  // that file impossible to open.
  const std::string list = dir.write("files.txt", paths[0] + "\n" + paths[1] + "\r\n" + paths[2] + "\n");
  // The same title is given here and to the sum, so that the two plots can be compared byte for
  // byte.
  const ProcessResult one = run({"--svg", dir.path("one.svg"), "--title", "t", "--list", list});
  EXPECT_EQ(one.exit_status, 2u) << one.err;
  std::vector<std::string> results;
  for (int b = 0; b < 4; ++b) {
    results.push_back(dir.path("bucket-" + std::to_string(b)));
    const ProcessResult r = run({"--bucket", std::to_string(b) + "/2", "--out", results.back(), "--list", list});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  std::vector<std::string> args = {"--sum", "--svg", dir.path("sum.svg"), "--title", "t"};
  // The results are handed over from last to first: the sum must not depend on their order.
  args.insert(args.end(), results.rbegin(), results.rend());
  const ProcessResult sum = run(args);
  EXPECT_EQ(sum.exit_status, 2u) << sum.err;
  EXPECT_EQ(sum.out, one.out);
  EXPECT_EQ(read_text(dir.host + "/sum.svg"), read_text(dir.host + "/one.svg"));

  // Two results that are good by themselves but do not fit the four above: one of a split by 1
  // bit, and one of a merge that read only two of the three files.
  const ProcessResult other = run({"--bucket", "1/1", "--out", dir.path("other-p"), paths[0], paths[1], paths[2]});
  ASSERT_EQ(other.exit_status, 0u) << other.err;
  const ProcessResult fewer = run({"--bucket", "0/2", "--out", dir.path("fewer"), paths[0], paths[1]});
  ASSERT_EQ(fewer.exit_status, 0u) << fewer.err;
  // A sum needs each bucket of one P exactly once, all from the same merge. The cases leave one
  // out, give one twice, mix two P, mix two sets of inputs, and pass a record file where a result
  // belongs.
  const struct {
    std::vector<std::string> results;
    std::string reason;
  } refused[] = {
      {{results[0], results[1], results[2]}, "bucket 3/2 is missing"},
      {{results[0], results[1], results[2], results[3], results[1]}, "are both bucket 1/2"},
      {{results[0], results[1], results[2], dir.path("other-p")}, "sum the buckets of one P"},
      {{dir.path("fewer"), results[1], results[2], results[3]}, "buckets of different merges"},
      {{paths[0]}, "not a partial result"},
  };
  for (const auto& c : refused) {
    args = {"--sum"};
    args.insert(args.end(), c.results.begin(), c.results.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exit_status, 1u) << c.reason;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

// A search cut into as many slices as it has keys, two of whose files are
// given: the report, and the sum of its buckets, follow the files given,
// not the 2.8 * 10^15 slices.
TEST(CollidePairs, TheSlicesOfTheLargestNAreReportedByTheirRuns) {
  const TestDir dir("vast-n");
  const uint64_t total = family_key_count(kDefaultFamily);
  TestRandom random{21};
  // N equals the number of keys, so each slice is a single key and the last slice is number total
  // - 1. Anything kept per slice would need 2.8 * 10^15 entries, so the program has to work with
  // runs of slices.
  std::vector<SyntheticSampleFile> specs;
  for (const uint64_t k : {uint64_t{5}, total - 1})
    specs.push_back(
        ideal_like_file(k, total, kDefaultFamily, kBits, slice_range(k, total, total).last, 1 << kBits, random));
  const std::vector<std::string> paths = write_specs(dir, specs);
  const ProcessResult one = run(paths);
  EXPECT_EQ(one.exit_status, 0u) << one.out << one.err;
  // Two files are given, so total - 2 slices are missing. They are printed as two runs, one
  // between slice 0 and slice 5 and one from slice 6 to the last but one.
  EXPECT_EQ(field(one.out, "slices"),
            "2 complete, 0 cut short, 2,791,840,427,095,838 missing, of 2,791,840,427,095,840");
  EXPECT_NE(one.out.find("complete: slices 5, 2791840427095839\nmissing: slices 0-4, 6-2791840427095838\n"),
            std::string::npos)
      << one.out;
  const ProcessResult sum = run_sum(bucket_results(dir, paths, 1));
  EXPECT_EQ(sum.exit_status, 0u) << sum.err;
  EXPECT_EQ(sum.out, one.out);
}

// A hash that g records share makes g (g - 1) / 2 pairs: all of them
// counted, in the curve too, but only the g - 1 pairs of its first key with
// the others listed, and the report says how many it leaves out. The sum of
// the buckets says the same.
TEST(CollidePairs, ThePairsOfOneHashAreCountedInFullAndListedInBrief) {
  const TestDir dir("equal");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  constexpr uint64_t kShared = 1000;
  const std::vector<size_t> group = sampled_indexes(specs[1]);
  // The first sampled record gives its hash to the next 999, so 1,000 keys share it. The pair
  // planted in slice 0 afterwards has a hash of its own and shows that the shortening works hash
  // by hash.
  for (size_t i = 1; i < kShared; ++i) plant_full_collision(specs[1], group[0], group[i]);
  plant_full_collision(specs[0], sampled_indexes(specs[0])[3], sampled_indexes(specs[0])[9]);
  const std::vector<std::string> paths = write_specs(dir, specs);
  const ProcessResult r = run(paths);
  EXPECT_EQ(r.exit_status, 2u) << r.err;
  // The group makes 1,000 * 999 / 2 = 499,500 pairs and the pair in slice 0 one more: 499,501.
  constexpr uint64_t kPairs = kShared * (kShared - 1) / 2 + 1;
  EXPECT_TRUE(field(r.out, "full collisions").starts_with(group_digits(kPairs) + " (expected")) << r.out.substr(0, 2000);
  EXPECT_TRUE(field(r.out, "verdict").starts_with("FAIL: " + group_digits(kPairs) + " pairs of keys equal in all 128 bits"))
      << field(r.out, "verdict");
  // Random h2s agree in all 64 bits with a chance of 2^-64 a pair: the
  // curve's last point is the planted pairs.
  EXPECT_EQ(curve_count(r.out, 64), group_digits(kPairs));
  // 999 lines for the group's first key with each of the others, and one for the separate pair,
  // which together happen to equal kShared. The remaining 498,501 pairs are the ones reported as
  // left out.
  EXPECT_EQ(listed_collisions(r.out), kShared);
  const std::string first = "full collision 1: keys " + group_digits(specs[1].records[group[0]].position) + " and ";
  EXPECT_NE(r.out.find("full collisions listed below: " + group_digits(kShared) + " of " + group_digits(kPairs) +
                       ", of a hash that g keys share the g - 1 pairs of its first key with the others (" +
                       group_digits(kPairs - kShared) + " pairs left out)\n"),
            std::string::npos)
      << r.out.substr(0, 3000);
  size_t of_the_group = 0;
  for (const std::string& line : split_lines(r.out))
    if (line.find(": keys " + group_digits(specs[1].records[group[0]].position) + " and ") != std::string::npos)
      ++of_the_group;
  // Each listed pair of the group must name its first key, so the lines with that key are counted
  // apart from the line of the separate pair.
  EXPECT_EQ(of_the_group, kShared - 1);
  const ProcessResult sum = run_sum(bucket_results(dir, paths, 2));
  EXPECT_EQ(sum.exit_status, 2u) << sum.err;
  EXPECT_EQ(sum.out, r.out);
}

// The lines of a partial result, and the text with line `number` (1-based) replaced.
std::string with_line(const std::string& text, size_t number, const std::string& line) {
  // Each line is written back with a line feed, and the other lines keep their numbers. A number
  // of 0 or past the end throws, so a line that was not found stops the test.
  std::vector<std::string> lines = split_lines(text);
  lines.at(number - 1) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// The number of the first line that begins with `start`; 0 for none.
size_t line_number(const std::string& text, const std::string& start) {
  // Callers end `start` with a blank to get the exact word: "curve " does not match "curve-h2-low
  // ", nor "file " the line of "files ".
  const std::vector<std::string> lines = split_lines(text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with(start)) return i + 1;
  return 0;
}

// --sum takes nothing on trust: every field of a partial result is checked
// against the search, its bucket and the record files that bucket 0 lists,
// and a bad one is refused with the file and the line.
TEST(CollidePairs, TheSumChecksEveryFieldOfThePartialResults) {
  const TestDir dir("sum-checks");
  std::vector<SyntheticSampleFile> specs = ideal_slices();
  plant_full_collision(specs[0], sampled_indexes(specs[0])[3], sampled_indexes(specs[0])[9]);
  const std::vector<std::string> results = bucket_results(dir, write_specs(dir, specs), 2);
  // The untouched texts stay in memory. Each case below writes one damaged bucket, sums, and puts
  // the original back, so that no case sees the damage of another.
  std::vector<std::string> texts;
  for (size_t b = 0; b < results.size(); ++b) texts.push_back(read_text(dir.host + "/bucket-" + std::to_string(b)));
  // The undamaged buckets must sum to a FAIL verdict for the planted collision. Status 1 in the
  // cases below therefore comes from the changed line.
  ASSERT_EQ(run_sum(results).exit_status, 2u);
  // Buckets are told apart by the top bits of h2, so two keys with the same hash fall into one
  // bucket and one result holds the collision's line. Which one depends on the random hash, so it
  // is searched for.
  size_t with_collision = 0;
  while (with_collision < texts.size() && line_number(texts[with_collision], "collision ") == 0) ++with_collision;
  ASSERT_LT(with_collision, texts.size());
  const std::string& collided = texts[with_collision];
  const size_t collision_line = line_number(collided, "collision ");
  std::istringstream words(split_lines(collided)[collision_line - 1]);
  std::string word, first, second, h1, h2;
  words >> word >> first >> second >> h1 >> h2;
  // An h2 that belongs to another bucket. With P = 2 the top two bits of the first hex digit
  // choose the bucket: digits 0 to 7 are buckets 0 and 1, and c is bucket 3; digits 8 to f are
  // buckets 2 and 3, and 4 is bucket 1.
  const std::string other_bucket_h2 = (h2[0] < '8' ? "c" : "4") + h2.substr(1);
  const size_t curve_line = line_number(texts[0], "curve ");
  // The words of bucket 0's "curve" line: the name at index 0, then the counts from b = 24 on.
  // This line has no number of keys after its name, unlike the two "-low" lines, so its points are
  // shifted by 1 and theirs by 2.
  std::vector<std::string> curve = {};
  {
    std::istringstream counts(split_lines(texts[0])[curve_line - 1]);
    for (std::string c; counts >> c;) curve.push_back(c);
  }
  // Rebuilds the line with the count of one point replaced. Point 0 is b = 24 and stands at index
  // 1; at() throws for a point beyond the curve.
  auto curve_with = [&](size_t point, const std::string& count) {
    std::vector<std::string> changed = curve;
    changed.at(point + 1) = count;
    std::string line;
    for (const std::string& c : changed) line += (line.empty() ? "" : " ") + c;
    return line;
  };
  // A line's words with word `index` replaced.
  auto word_changed = [](const std::string& line, size_t index, const std::string& value) {
    std::istringstream in(line);
    std::string out;
    size_t i = 0;
    for (std::string w; in >> w; ++i) out += (out.empty() ? "" : " ") + (i == index ? value : w);
    return out;
  };
  // Words: the line's name, its keys, then the counts of b = 24, 25, ...
  auto count_at = [](const std::string& line, int b) {
    // Reads up to and including word b - 24 + 2 and keeps the last one read. For b = 24 that is
    // the third word, behind the name and the number of keys.
    std::istringstream in(line);
    std::string w;
    for (int i = 0; i <= b - kCurveFirstBits + 2 && in >> w;) ++i;
    return std::stoull(w);
  };
  const size_t h2_low_line = line_number(texts[0], "curve-h2-low ");
  const std::string h2_low = split_lines(texts[0])[h2_low_line - 1];
  // The bucket of h1's low bits that holds the full collision: it agrees up to b = 64.
  auto h1_low_of = [&](size_t b) { return split_lines(texts[b])[line_number(texts[b], "curve-h1-low ") - 1]; };
  size_t h1_bucket = 0;
  while (h1_bucket + 1 < texts.size() && count_at(h1_low_of(h1_bucket), 64) == 0) ++h1_bucket;
  const size_t h1_low_line = line_number(texts[h1_bucket], "curve-h1-low ");
  const std::string h1_low = h1_low_of(h1_bucket);
  // The planted pair is equal in all of h1, so it is still counted at b = 64. The cases below need
  // this count of 1 in the bucket they damage.
  ASSERT_EQ(count_at(h1_low, 64), 1u);
  const size_t merged_line = line_number(texts[1], "merged ");
  // substr(7) skips "merged " and leaves the number.
  const uint64_t merged = std::stoull(split_lines(texts[1])[merged_line - 1].substr(7));
  const size_t search_line = line_number(texts[0], "search ");
  // Slice 5 is not among the three record files, so a collision between two of its keys has valid
  // positions that none of the files can have supplied.
  const SliceRange slice5 = slice_range(5, kSlices, kTotal);
  // Each case changes one line and names a part of the reason expected. Positions must lie in the
  // enumeration, the smaller first. A curve may not exceed the pairs its records can make, and may
  // not rise, as pairs that agree in b + 1 bits also agree in b: setting b = 44 to one more than b
  // = 43 is refused. Counts of 2^63 and above are tried because adding such numbers can wrap in 64
  // bits.
  const struct {
    size_t bucket, line;
    std::string text, reason;
  } cases[] = {
      {with_collision, collision_line, "collision " + first + " 18446744073709551615 " + h1 + " " + h2, "position"},
      {with_collision, collision_line, "collision 0 " + second + " " + h1 + " " + h2, "position"},
      {with_collision, collision_line, "collision " + second + " " + first + " " + h1 + " " + h2, "position"},
      {with_collision, collision_line, "collision " + first + " " + second + " ff" + h1.substr(2) + " " + h2, "sampled"},
      {with_collision, collision_line, "collision " + first + " " + second + " " + h1 + " " + other_bucket_h2, "bucket"},
      {with_collision, collision_line,
       "collision " + std::to_string(slice5.first) + " " + std::to_string(slice5.first + 8) + " " + h1 + " " + h2,
       "none of the record files"},
      {0, curve_line, curve_with(0, "18446744073709551615"), "more than"},
      {0, curve_line, curve_with(10, "9223372036854775808"), "more than"},
      {0, curve_line, curve_with(20, std::to_string(std::stoull(curve[20]) + 1)), "rises"},
      {0, h2_low_line, word_changed(h2_low, 2 + 20, std::to_string(count_at(h2_low, 43) + 1)), "rises"},
      {0, h2_low_line, word_changed(h2_low, 1, "1"), "more than the 0 pairs of the 1 records"},
      // D = 12: h1's sampled bits begin after b = 52, and agree in every record.
      {h1_bucket, h1_low_line, word_changed(h1_low, 2 + 60 - kCurveFirstBits, "0"), "beyond b = 52"},
      {1, merged_line, "merged " + std::to_string(merged + (uint64_t{1} << 63)), "more than the record files hold"},
      {0, search_line, "search " + std::to_string(kSlices) + " " + std::to_string(kTotal + 1), "of its family"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> changed = texts;
    changed[c.bucket] = with_line(texts[c.bucket], c.line, c.text);
    // write() returns the path that was given to --sum, so the message can be checked for the file
    // as well as for the line.
    const std::string path = dir.write("bucket-" + std::to_string(c.bucket), changed[c.bucket]);
    const ProcessResult r = run_sum(results);
    EXPECT_EQ(r.exit_status, 1u) << c.text;
    EXPECT_NE(r.err.find(path + ": line " + std::to_string(c.line)), std::string::npos) << c.text << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.text << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.text;
    dir.write("bucket-" + std::to_string(c.bucket), texts[c.bucket]);
  }
  // Keys of a curve that are not every record's once over the buckets.
  {
    std::istringstream in(h2_low);
    std::string name, keys;
    in >> name >> keys;
    // One key too many in bucket 0 breaks no rule of that bucket alone. It shows only when the
    // keys of all four buckets are added up and compared with the number of records, so the reason
    // checked here names no line.
    const std::string path = dir.write("bucket-0", with_line(texts[0], h2_low_line,
                                                             word_changed(h2_low, 1, std::to_string(std::stoull(keys) + 1))));
    const ProcessResult r = run_sum(results);
    EXPECT_EQ(r.exit_status, 1u);
    EXPECT_NE(r.err.find("keys of h2's low bits"), std::string::npos) << r.err;
    dir.write("bucket-0", texts[0]);
  }
  // Bucket 0's list of files, with slice 1 given slice 2's range, and every
  // bucket's digest of the list to match.
  const std::vector<std::string> lines = split_lines(texts[0]);
  // The "file" lines are gathered with their line feeds, because the digest is taken over exactly
  // these bytes.
  std::string file_lines;
  size_t slice1_line = 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].starts_with("file ")) {
      std::string line = lines[i];
      if (line.starts_with("file 1 ")) {
        const SliceRange s1 = slice_range(1, kSlices, kTotal), s2 = slice_range(2, kSlices, kTotal);
        // The range is looked for with blanks around it, so its digits cannot match inside a
        // longer number. If the line did not hold the range, replace() would throw.
        const std::string from = " " + std::to_string(s1.first) + " " + std::to_string(s1.last) + " ";
        line.replace(line.find(from), from.size(), " " + std::to_string(s2.first) + " " + std::to_string(s2.last) + " ");
        slice1_line = i + 1;
      }
      file_lines += line + "\n";
    }
  ASSERT_NE(slice1_line, 0u);
  // 16 hex digits and the terminating null.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx",
                static_cast<unsigned long long>(XXH3_64bits(file_lines.data(), file_lines.size())));
  // Each bucket's "files" line carries the count and digest of the list. With the new digest in
  // all of them the buckets agree with each other and with the list, so the wrong range is what
  // the sum has to notice. Lines are replaced in place, so slice1_line still holds.
  for (size_t b = 0; b < texts.size(); ++b) {
    std::string text = texts[b];
    const size_t files_line = line_number(text, "files ");
    text = with_line(text, files_line, "files 3 " + std::string(digest));
    if (b == 0) {
      const size_t first_file = line_number(text, "file ");
      for (size_t i = 0; i < 3; ++i) text = with_line(text, first_file + i, split_lines(file_lines)[i]);
    }
    dir.write("bucket-" + std::to_string(b), text);
  }
  const ProcessResult r = run_sum(results);
  EXPECT_EQ(r.exit_status, 1u);
  EXPECT_NE(r.err.find(results[0] + ": line " + std::to_string(slice1_line)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("range"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

// Every class of bad input: status 1, the file named with the reason, no
// report and no plot.
TEST(CollidePairs, RefusesBadInputWritingNothing) {
  const TestDir dir("bad");
  const std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::vector<std::string> good = write_specs(dir, specs);
  const std::string header = sample_header_text(specs[0]);
  // Takes the contents by value and changes that copy, so each bad file differs from a good one in
  // one respect and the specs stay as they were.
  auto variant = [&](const std::string& name, SyntheticSampleFile contents, auto change) {
    change(contents);
    return dir.write(name, sample_file_bytes(contents));
  };
  const std::string garbage = dir.write("garbage.pairs", std::string(5000, '\xA7'));
  // The header's first line is 19 characters with its line feed. It is replaced by one of the same
  // length with another number, and the rest of the header is kept.
  const std::string magic = dir.write("magic.pairs", "collide128 pairs 9\n" + header.substr(19));
  // Four bytes short, the header ends inside its last line. The name cut.pairs does not say which
  // slice it is, so the file cannot be taken as a slice that covers nothing.
  const std::string cut = dir.write("cut.pairs", header.substr(0, header.size() - 4));
  const std::string empty = dir.write("empty.pairs", "");
  // Slice 0 ends near key 85.5 million and 2^27 is 134,217,728, a key of the enumeration but not
  // of this slice. Messages count records from 1, so index 5 is record 6.
  const std::string outside = variant("outside.pairs", specs[0], [](SyntheticSampleFile& s) { s.records[5].position = 1u << 27; });
  // The same record twice in a row; the second, at index 6, is reported as record 7.
  const std::string repeated = variant("repeated.pairs", specs[0], [](SyntheticSampleFile& s) { s.records[6] = s.records[5]; });
  const std::string other_searcher = variant("aes.pairs", specs[1], [](SyntheticSampleFile& s) { s.searcher = "collide_aes"; });
  const std::string other_n = variant("n.pairs", specs[1], [](SyntheticSampleFile& s) {
    s.n = 32;  // slice 1 of 32: other keys, so its records are placed again
    s.records = {worker_mark(0, 0)};
  });
  // The records are dropped because they were sampled by 12 bits, and an h1 that passes 12 need
  // not pass 13. The file must be refused for its header and not for a record.
  const std::string other_d = variant("d.pairs", specs[1], [](SyntheticSampleFile& s) { s.bits = 13; s.records.clear(); });
  // One key more than the family has. The records are replaced by a single mark, so the wrong
  // total is the one thing to object to.
  const std::string not_an_enumeration = variant("total.pairs", specs[0], [](SyntheticSampleFile& s) {
    s.total = kTotal + 1;
    s.records = {worker_mark(0, 1)};
  });
  // The 2-byte keys number 6,884, and the total is set to match: the file is good by itself and
  // wrong only next to one of the 22-byte family.
  const std::string other_family = variant("family.pairs", specs[1], [](SyntheticSampleFile& s) {
    s.family = {2, 5};
    s.total = family_key_count(s.family);
    s.records = {worker_mark(0, 1)};
  });
  const std::string twice = variant("twice.pairs", specs[0], [](SyntheticSampleFile&) {});
  const std::string whole = variant("whole.pairs", specs[0], [](SyntheticSampleFile& s) {
    s.k = 0;
    s.n = 1;
  });
  // The two plug-in files agree in the hash's name and the library's path and differ in the digest
  // of the library file, so the digest alone has to tell that they are not of one search.
  const std::string plugin_a = variant("pa.pairs", specs[0], [](SyntheticSampleFile& s) {
    s.searcher = "collide_plugin";
    s.plugin_line = "plugin hash weak, XXH3-128 of the library file 0123456789abcdef0123456789abcdef, library ./a.so";
  });
  const std::string plugin_b = variant("pb.pairs", specs[1], [](SyntheticSampleFile& s) {
    s.searcher = "collide_plugin";
    s.plugin_line = "plugin hash weak, XXH3-128 of the library file ffffffffffffffffffffffffffffffff, library ./a.so";
  });
  // The reasons hold the full path of the offending file, and of both files where two do not fit
  // together, so a message that blames the wrong file fails the test.
  const struct {
    std::vector<std::string> files;
    std::string reason;
  } cases[] = {
      {{garbage}, garbage + ": not a sampled-pairs file"},
      {{good[0], magic}, magic + ": not a sampled-pairs file"},
      {{cut}, cut + ": the header is cut short after line 5"},
      {{empty}, empty + ": the header is cut short"},
      {{outside}, outside + ": record 6 is at position 134217728, outside the file's keys"},
      {{repeated}, repeated + ": record 7 is at position"},
      {{good[0], other_searcher}, "of collide_spooky, " + other_searcher + " of collide_aes"},
      {{good[0], other_n}, "is slice 0/16, " + other_n + " slice 1/32"},
      {{good[0], other_d}, "by 12 bits, " + other_d + " by 13"},
      {{not_an_enumeration}, not_an_enumeration + ": line 4 of the header is not a slice of the 22-byte keys with 1 "
                                 "to 5 bits set: TOTAL is " + std::to_string(kTotal) + ", not " +
                                 std::to_string(kTotal + 1)},
      {{good[0], other_family}, good[0] + " is of the 22-byte keys with 1 to 5 bits set, " + other_family +
                                    " of the 2-byte keys with 1 to 5 bits set: one search is the files of one family"},
      {{good[0], twice}, good[0] + " and " + twice + " are both slice 0/16"},
      {{whole, good[1]}, good[1] + " is a slice's record file, " + whole + " that of a whole search"},
      {{plugin_a, plugin_b}, "ffffffffffffffffffffffffffffffff"},
      {{dir.path("none.pairs")}, "cannot open " + dir.path("none.pairs")},
      {{native_path(dir.host)}, "a directory, not a file"},
  };
  for (const auto& c : cases) {
    // A plot is asked for in each case, so that its absence afterwards shows that the inputs are
    // checked before an output is created.
    std::vector<std::string> args = {"--svg", dir.path("plot.svg")};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const ProcessResult r = run(args);
    EXPECT_EQ(r.exit_status, 1u) << c.reason << "\n" << r.out;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.reason << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.reason;
    EXPECT_FALSE(dir.exists("plot.svg")) << c.reason;
  }
}

// Status 64 is for a command line that cannot be carried out as written. Status 1 is for outputs
// that the program refuses to write over a file it read or did not make.
TEST(CollidePairs, CommandLineAndOutputs) {
  const TestDir dir("cli");
  const std::vector<std::string> paths = write_specs(dir, ideal_slices());
  const std::string foreign = dir.write("notes.txt", "my notes\n");
  // P = 2 has the buckets 0 to 3, so 4/2 is out of range, and 0/25 asks for more bits than are
  // allowed. The case with --force shows that the option does not reach to a file that is also an
  // input.
  const struct {
    std::vector<std::string> args;
    unsigned status;
    std::string in_err;
  } cases[] = {
      {{}, 64, "no record file"},
      {{"--bucket", "0/2", paths[0]}, 64, "--bucket needs --out"},
      {{"--bucket", "4/2", "--out", dir.path("r"), paths[0]}, 64, "--bucket takes B/P"},
      {{"--bucket", "0/25", "--out", dir.path("r"), paths[0]}, 64, "--bucket takes B/P"},
      {{"--out", dir.path("r"), paths[0]}, 64, "give --bucket B/P"},
      {{"--sum", "--memory", "1G", paths[0]}, 64, "need no --memory"},
      {{"--memory", "1000", paths[0]}, 64, "at least 65536"},
      {{"--frobnicate", paths[0]}, 64, "unknown option"},
      {{"--bucket", "0/1", "--out", dir.path("r"), "--json", dir.path("j"), paths[0]}, 64, "--json"},
      {{"--json", foreign, paths[0]}, 1, "will not write the JSON report over"},
      {{"-", paths[0]}, 64, "standard input"},
      {{"--force", "--svg", paths[0], paths[0]}, 1, "is read, and the plot would be written over it"},
      {{"--svg", foreign, paths[0]}, 1, "which collide_pairs did not write"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = run(c.args);
    EXPECT_EQ(r.exit_status, c.status) << c.in_err << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // The refused runs aimed the JSON report and the plot at this file, and neither may have touched
  // it. The forced run that follows is the one that replaces it.
  EXPECT_EQ(read_text(dir.host + "/notes.txt"), "my notes\n");
  const ProcessResult forced = run({"--force", "--svg", foreign, paths[0]});
  EXPECT_EQ(forced.exit_status, 0u) << forced.err;
  EXPECT_TRUE(read_text(dir.host + "/notes.txt").starts_with("<?xml"));
  const ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_status, 0u);
  EXPECT_TRUE(help.out.starts_with("Usage: collide_pairs")) << help.out;
  EXPECT_TRUE(run({"--version"}).out.starts_with("collide_pairs "));
}

// Without a mark no key is proven hashed: no verdict, whether the file
// holds records or not.
TEST(CollidePairs, NoVerdictWithoutAnyKeyCovered) {
  const TestDir dir("nothing");
  SyntheticSampleFile empty;
  empty.family = kFamily;
  empty.total = kTotal;
  empty.k = 3;
  empty.n = 16;
  TestRandom random{5};
  SyntheticSampleFile unmarked = ideal_like_file(3, kSlices, kFamily, kBits, slice_range(3, kSlices, kTotal).last,
                                                1 << kBits, random);
  // Marks are the records at position 0. Without them the file still holds its sampled keys but
  // does not say how far a worker came.
  std::erase_if(unmarked.records, [](const SampleRecord& r) { return r.position == 0; });
  // Shows that the lack of a verdict is not for lack of data: a whole slice of records remains.
  ASSERT_GT(unmarked.records.size(), 1000u);
  for (const SyntheticSampleFile& contents : {empty, unmarked}) {
    const ProcessResult r = run({dir.write("s.pairs", sample_file_bytes(contents))});
    EXPECT_EQ(r.exit_status, 1u) << r.out << r.err;
    EXPECT_TRUE(field(r.out, "verdict").starts_with("no verdict: ")) << r.out;
    // Records that are not covered are still read and counted as merged; they just do not support
    // a verdict.
    EXPECT_EQ(field(r.out, "records merged"), group_digits(contents.records.size()) + " (M)");
  }
}

// A slice whose record file ends inside its header (its searcher failed to
// start, or found the disk full) covers nothing, and the other slices are
// judged, as collide_report does with an empty log; when its name does not
// place it, or no file has a whole header, the set is refused.
TEST(CollidePairs, ASliceWhoseHeaderIsCutShortCoversNothing) {
  const TestDir dir("cut-header");
  const std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::vector<std::string> paths = write_specs(dir, {specs[0], specs[1]});
  const std::string header = sample_header_text(specs[2]);
  const ProcessResult two = run(paths);
  ASSERT_EQ(two.exit_status, 0u) << two.err;
  // An empty file, a cut inside the first line, and a cut 4 bytes before the header's end. The
  // slice's number stands in the header of the last one only, so the file's name has to place the
  // other two.
  for (const size_t cut : {size_t{0}, size_t{10}, header.size() - 4}) {
    const std::string path = dir.write(file_name("collide_spooky", 2, kSlices), header.substr(0, cut));
    const ProcessResult r = run({paths[0], paths[1], path});
    EXPECT_EQ(r.exit_status, 0u) << cut << ": " << r.err;
    EXPECT_EQ(field(r.out, "slices"), "2 complete, 1 cut short, 13 missing, of 16") << cut;
    EXPECT_NE(r.out.find("cut short: slice 2 (" + path +
                         ") covers nothing: the file ends inside its header (its searcher failed to start, or found "
                         "its disk full)\nmissing: slices 3-15\n"),
              std::string::npos)
        << cut << ": " << r.out;
    // The file with the cut header must add nothing: these fields equal those of the merge of
    // slices 0 and 1 alone.
    for (const char* label : {"keys covered", "records", "records merged", "birthday curve", "verdict"})
      EXPECT_EQ(field(r.out, label), field(two.out, label)) << label;
    // The later rounds write bucket-0 and bucket-1 over the results of the round before, which
    // --out accepts without --force.
    const ProcessResult sum = run_sum(bucket_results(dir, {paths[0], paths[1], path}, 1));
    EXPECT_EQ(sum.exit_status, 0u) << sum.err;
    EXPECT_EQ(sum.out, r.out) << cut;
  }
  const std::string unnamed = dir.write("cut.pairs", header.substr(0, 40));
  // Forty bytes reach into the header's second line, so the searcher and the slice compared here
  // can come from the file names alone.
  const std::string other_n = dir.write(file_name("collide_spooky", 2, 32), header.substr(0, 40));
  const std::string other_searcher = dir.write(file_name("collide_aes", 4, kSlices), header.substr(0, 40));
  // The last 4 bytes are missing but the line with the slice is there. It says slice 2 and the
  // name says slice 5, and such a contradiction is refused, not settled in favour of either.
  const std::string named_otherwise = dir.write(file_name("collide_spooky", 5, kSlices), header.substr(0, header.size() - 4));
  // A second directory, because the name of slice 1 is taken in the first one: writing it there
  // would empty the good file.
  const TestDir again("cut-header-again");
  const std::string twice = again.write(file_name("collide_spooky", 1, kSlices), "");
  // The name does place this slice, but with no whole header in the set there is nothing to say
  // what search it belongs to.
  const std::string alone = dir.write(file_name("collide_spooky", 3, kSlices), header.substr(0, 40));
  const struct {
    std::vector<std::string> files;
    std::string reason;
  } refused[] = {
      {{paths[0], unnamed}, unnamed + ": the header is cut short after line 1, and the file's name does not say "
                                      "which slice it is (SEARCHER.slice-K-of-N.pairs)"},
      {{paths[0], other_n}, "slice 0/16, " + other_n + " slice 2/32"},
      {{paths[0], other_searcher}, "of collide_spooky, " + other_searcher + " of collide_aes"},
      {{paths[0], named_otherwise}, named_otherwise + ": its header is of slice 2/16, its name of slice 5/16"},
      {{paths[0], paths[1], twice}, paths[1] + " and " + twice + " are both slice 1/16"},
      {{alone}, alone + ": the header is cut short after line 1"},
  };
  for (const auto& c : refused) {
    const ProcessResult r = run(c.files);
    EXPECT_EQ(r.exit_status, 1u) << c.reason << "\n" << r.out;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.reason << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.reason;
  }
}

#ifndef _WIN32
// An output that cannot be written: status 3, with the reason.
TEST(CollidePairs, AnOutputThatCannotBeWrittenIsStatus3) {
  const TestDir dir("full-disk");
  const std::vector<std::string> paths = write_specs(dir, ideal_slices());
  // Opening /dev/full succeeds and each write to it fails for lack of space, so these runs get
  // through their merge and fail at the output. Both kinds of output file are tried.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--svg", "/dev/full"},
                                               std::vector<std::string>{"--bucket", "1/3", "--out", "/dev/full"}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), paths.begin(), paths.end());
    const ProcessResult r = run(all);
    EXPECT_EQ(r.exit_status, 3u) << r.err;
    EXPECT_NE(r.err.find("cannot write /dev/full: No space left on device"), std::string::npos) << r.err;
  }
}

// Looks for a directory of sorted runs. With with_a_run it must already hold run-0, which shows
// that the merge has begun to write; without it an empty directory counts too, which is what the
// check for leftovers needs.
bool has_scratch_dir(const TestDir& dir, bool with_a_run) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.host))
    if (entry.path().filename().string().starts_with("collide_pairs-runs-"))
      return !with_a_run || std::filesystem::exists(entry.path() / "run-0");
  return false;
}

// A record file given as a named pipe is read once, whole: the report is
// that of the same bytes in a file.
TEST(CollidePairs, ReadsARecordFileFromAPipe) {
  const TestDir dir("fifo");
  const std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::vector<std::string> paths = write_specs(dir, specs);
  const ProcessResult from_files = run(paths);
  ASSERT_EQ(from_files.exit_status, 0u) << from_files.err;
  const std::string fifo = dir.host + "/pipe.pairs";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for writing waits until a reader opens it, so the writer needs a thread of its
  // own, started before the program is run.
  std::thread writer([&] {
    const std::string bytes = sample_file_bytes(specs[2]);
    const int fd = open(fifo.c_str(), O_WRONLY);
    size_t written = 0;
    // A pipe takes in a limited number of bytes at a time, so write() may accept fewer than
    // offered and the loop goes on from there. It ends early on an error, and the comparison below
    // then reports the missing bytes.
    for (ssize_t n; written < bytes.size() && (n = write(fd, bytes.data() + written, bytes.size() - written)) > 0;)
      written += static_cast<size_t>(n);
    EXPECT_EQ(written, bytes.size());
    close(fd);
  });
  // A reader that closes the pipe early must fail the test, not end it.
  const auto old_handler = signal(SIGPIPE, SIG_IGN);
  const ProcessResult r = run({paths[0], paths[1], fifo});
  // The writer is joined before the old handler is put back, so none of its writes can meet
  // SIGPIPE with the default action.
  writer.join();
  signal(SIGPIPE, old_handler);
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  // The report names slice 2's file in the line on its being cut short. With that path exchanged
  // for the pipe's, the two reports must be equal.
  std::string expected = from_files.out;
  expected.replace(expected.find(paths[2]), paths[2].size(), fifo);
  EXPECT_EQ(r.out, expected);
}

// Stopped by SIGTERM in the middle of a merge on disk, collide_pairs takes
// its runs with it. Its second file is a pipe that gives its header and
// then nothing until the merge has been stopped: the merge writes the first
// file's runs and waits for the pipe.
TEST(CollidePairs, AStoppedMergeLeavesNoRuns) {
  const TestDir dir("interrupt");
  const std::vector<SyntheticSampleFile> specs = ideal_slices();
  const std::string first = dir.write("first.pairs", sample_file_bytes(specs[0]));
  const std::string fifo = dir.host + "/second.pairs";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::promise<void> stopped;
  // The pipe is held open after the header. Closing it would tell the merge that the file had
  // ended, and it could finish before the signal arrives.
  std::thread header_only([&] {
    const std::string header = sample_header_text(specs[1]);
    const int fd = open(fifo.c_str(), O_WRONLY);
    EXPECT_EQ(write(fd, header.data(), header.size()), static_cast<ssize_t>(header.size()));
    stopped.get_future().wait();
    close(fd);
  });
  const std::string out = dir.host + "/result";
  const pid_t pid = fork();
  // The child goes straight to execl. If that fails it leaves by _exit, which runs none of the
  // exit handlers and flushes none of the buffers copied from the test process. The null that ends
  // the arguments is cast because a variadic call does not convert it to a pointer.
  if (pid == 0) {
    execl(COLLIDE_PAIRS_PATH, "collide_pairs", "--memory", "64K", "--bucket", "0/1", "--out", out.c_str(),
          first.c_str(), fifo.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Until the first run is written, or the merge has ended without one.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  int status = 0;
  bool ended = false;
  // The order of the conditions matters: waitpid is asked only while no run is there, and `ended`
  // records whether it has collected the child. The deadline keeps a merge that hangs before its
  // first run from holding the test forever.
  while (!has_scratch_dir(dir, true) && !(ended = waitpid(pid, &status, WNOHANG) == pid) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(has_scratch_dir(dir, true));
  // A child already collected must not be signalled or waited for again, as its process id may
  // belong to another process by then.
  if (!ended) {
    kill(pid, SIGTERM);
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
  }
  // Released after the child is gone, so the merge cannot have ended by reading the pipe to its
  // end. Without this the thread would wait forever and join() with it.
  stopped.set_value();
  header_only.join();
  // The parent must see a death by SIGTERM and not an exit status, so after the cleanup the
  // process still has to end by the signal.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(has_scratch_dir(dir, false));
  EXPECT_FALSE(dir.exists("result"));
}
#endif

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  // The search goes on behind the inserted text, so a `to` that contains `from` is not replaced
  // again and the loop ends. `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// --json beside the text report and alone, for merges of each kind: the
// JSON read by Python's json module and checked against the text report of
// the same run (testkit/support/check_json_report.py); on Windows, the same
// bytes as the Linux build's.
TEST(CollidePairs, JsonAgreesWithTheTextReport) {
  const TestDir dir("json");
  // Like an ideal hash: one slice too small to tell, with its times beside
  // its record file, and three that rule out twice the ideal rate.
  const std::vector<std::string> ideal = write_specs(dir, ideal_slices());
  // The times belong to slice 2 by their name, that of its record file with .times in place of
  // .pairs. They are 50 seconds apart.
  dir.write("collide_spooky.slice-2-of-16.times", "start 1766610000\nend 1766610050\n");
  // Far more pairs agreeing in h2's top 40 bits.
  const TestDir excess_dir("json-excess");
  std::vector<SyntheticSampleFile> excess = ideal_slices();
  TestRandom random{99};
  const std::vector<size_t> sampled = sampled_indexes(excess[1]);
  for (size_t i = 0; i < 30; ++i) plant_agreement(excess[1], sampled[2 * i], sampled[2 * i + 1], 40, random);
  const std::vector<std::string> excess_paths = write_specs(excess_dir, excess);
  // A plug-in's whole search with a full collision, its library path no
  // terminal should get raw, summed from its buckets.
  const TestDir sum_dir("json-sum");
  TestRandom whole_random{3};
  SyntheticSampleFile whole = ideal_like_file(0, 1, kFamily, 16, kTotal / 4, 1 << 16, whole_random);
  whole.searcher = "collide_plugin";
  // The path holds a control, a byte that is not UTF-8, well-formed multi-byte characters, a quote
  // and a backslash, which a JSON string has to treat in different ways.
  whole.plugin_line = "plugin hash mine, XXH3-128 of the library file 0123456789abcdef0123456789abcdef, library "
                      "/lib/\x01\xff\xe2\x82\xac\xef\xb7\x90\"\\x.so";
  plant_full_collision(whole, sampled_indexes(whole)[1], sampled_indexes(whole)[5]);
  const std::vector<std::string> results =
      bucket_results(sum_dir, {sum_dir.write("collide_plugin.pairs", sample_file_bytes(whole))}, 2);
  // No mark: no key proven hashed.
  const TestDir none_dir("json-none");
  TestRandom unmarked_random{5};
  SyntheticSampleFile unmarked = ideal_like_file(3, kSlices, kFamily, kBits, slice_range(3, kSlices, kTotal).last,
                                                1 << kBits, unmarked_random);
  std::erase_if(unmarked.records, [](const SampleRecord& r) { return r.position == 0; });
  const std::string unmarked_path = none_dir.write(file_name(unmarked.searcher, 3, kSlices), sample_file_bytes(unmarked));
  // The expected status goes with the kind of merge: 0 for a verdict without a failure, 2 for FAIL
  // and 1 for no verdict. It must be the same whether the JSON goes to a file or to standard
  // output.
  struct Run {
    const char* name;
    std::vector<std::string> args;
    unsigned status;
  } runs[] = {
      {"too-small", {ideal[2]}, 0},
      {"ideal", ideal, 0},
      {"excess", excess_paths, 2},
      {"sum", {"--sum", "--title", "\"mine\" \\ \xc3\xa9t\xc3\xa9", results[0], results[1], results[2], results[3]}, 2},
      {"none", {unmarked_path}, 1},
  };
  for (const Run& r : runs) {
    const std::string json = dir.path(std::string(r.name) + ".json");
    std::vector<std::string> args = {"--json", json};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const ProcessResult beside = run(args);
    EXPECT_EQ(beside.exit_status, r.status) << r.name << beside.err;
    // args[1] is the value of --json. A dash sends the JSON to standard output in place of the
    // text report, and the bytes must be those of the file.
    args[1] = "-";
    const ProcessResult alone = run(args);
    EXPECT_EQ(alone.exit_status, r.status) << r.name;
    const std::string written = read_text(dir.host + "/" + r.name + ".json");
    EXPECT_EQ(alone.out, written) << r.name;
    // A copy for comparing the two platforms; the file written by the program is left as it is for
    // the check by Python.
    std::string same = written;
    // The files' paths, as the JSON writes them (a Windows path's backslashes
    // escaped), with '/' between the folders below the tests' own.
    for (const std::string& host : {std::string(PAIRS_TEST_DIR)})
      for (const std::string& form :
           {replace_all(native_path(host), "\\", "\\\\") + "\\\\", native_path(host) + "/", host + "/"})
        same = replace_all(same, form, "DIR/");
    for (size_t at = same.find("\"DIR/"); at != std::string::npos; at = same.find("\"DIR/", at + 1))
      for (size_t c = at + 1; c + 1 < same.size() && same[c] != '"'; ++c)
        if (same.compare(c, 2, "\\\\") == 0) same.replace(c, 2, "/");
    // The other builds write this copy and the Windows build reads it, so the tests of the Linux
    // build have to run first.
    const std::string linux_copy = std::string(LINUX_PAIRS_TEST_DIR) + "/json_linux_" + r.name + ".json";
#ifdef _WIN32
    // A missing copy reads as an empty string, which the assertion below turns into a hint on what
    // to run.
    const std::string linux_json = read_text(linux_copy);
    ASSERT_FALSE(linux_json.empty()) << "no JSON from the Linux build to compare with: run the linux-release "
                                        "tests first (scripts/test-all.sh does)";
    EXPECT_EQ(json_difference(same, linux_json, kRoundingTolerance), "") << r.name;
#else
    std::ofstream(linux_copy, std::ios::binary) << same;
    // The script needs the text report as a file, and gets the JSON and the exit status of the
    // same run beside it, so that the three are held against one another.
    const std::string text = dir.write(std::string(r.name) + ".txt", beside.out);
    const ProcessResult checked = run_program({PYTHON3_PATH, JSON_CHECK_SCRIPT, text, json, std::to_string(r.status)});
    EXPECT_EQ(checked.exit_status, 0u) << r.name << ": " << checked.err << checked.out << "\n" << beside.out;
#endif
  }
}

}  // namespace
