// The program end to end, as a user runs it: a log file or standard input,
// the report, the exit status, the plot file.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

#include "lib/formats/log_lines.h"
#include "lib/keys/key_position.h"
#include "lib/log_report/svg_plot.h"
#include "lib/report_common/format.h"
#include "lib/report_common/xml_escape.h"
#include "project_version.h"
#include "testkit/logs/synthetic_log.h"
#include "testkit/support/json_compare.h"
#include "testkit/support/subprocess.h"
#include "testkit/support/xml_check.h"

namespace {

const std::string kProgram = native_path(COLLIDE_REPORT_PATH);

std::string test_file(const std::string& name) { return native_path(std::string(REPORT_TEST_DIR) + "/" + name); }

// Paths are UTF-8; std::filesystem opens them as such on Windows too.
std::filesystem::path as_path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(as_path(path), std::ios::binary) << text;
}

std::string read_text(const std::string& path) {
  std::ifstream in(as_path(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

const std::string kIdealLog = synthetic_log(uint64_t{1} << 32, {uint64_t{1} << 31});
const std::string kFailingLog = synthetic_log(uint64_t{1} << 32, {64, 1 << 12, 1 << 20});

struct Case {
  std::vector<std::string> args;
  std::string input;
  unsigned status;
  std::string in_out;  // expected in standard output ("" for none)
  std::string in_err;  // expected in standard error
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<std::string> args = {kProgram};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = run_program(args, c.input);
    ASSERT_TRUE(r.started);
    std::erase(r.out, '\r');  // line ends are not what this case checks
    std::erase(r.err, '\r');
    EXPECT_EQ(r.exit_status, c.status) << c.in_out << c.in_err << "\n" << r.out << r.err;
    EXPECT_NE(r.out.find(c.in_out), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    if (c.status == 1 && c.in_out.empty()) {
      EXPECT_EQ(r.out, "");
    }
  }
}

// PowerShell 5.1's `collide_aes.exe > log.txt`: UTF-16LE with a mark, CRLF.
std::string as_powershell_writes(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) {
    if (c == '\n') out += std::string("\r\0", 2);
    out += c;
    out += '\0';
  }
  return out;
}

TEST(CollideReport, RunsOnFilesAndStandardInput) {
  const std::string xxh3_log = test_file("night_collide_spooky_xxh3.log");
  const std::string svg = test_file("night.svg");
  const std::string powershell_log = test_file("powershell.log");
  const std::string bom_log = test_file("bom.log");
  write_text(xxh3_log, kIdealLog);
  write_text(powershell_log, as_powershell_writes(kFailingLog));
  write_text(bom_log, "\xEF\xBB\xBF" + kFailingLog);
  std::remove(svg.c_str());
  run_cases({
      {{xxh3_log, "--svg", svg}, "", 0, "Collision search report: collide_spooky_xxh3\n", ""},
      {{"--title", "my hash", xxh3_log}, "", 0, "Collision search report: my hash\n", ""},
      {{"--title=my hash", xxh3_log}, "", 0, "Collision search report: my hash\n", ""},
      {{}, kFailingLog, 2, "Collision search report: 128-bit hash collision search\n", ""},
      {{"-"}, kFailingLog, 2, "FAIL: far more collisions than an ideal hash", ""},
      {{powershell_log}, "", 2, "  collisions          3\n", ""},
      {{bom_log}, "", 2, "  collisions          3\n", ""},
      {{}, "", 1, "", "collide_report: standard input: the log holds no searcher line\n"},
      {{}, progress_line(3, 0) + "\nnonsense\n", 1, "", "line 2: not a line that a searcher prints"},
      {{"--skip-unknown"}, progress_line(3, 0) + "\r\nnonsense\r\n", 0, "1 unknown line skipped", ""},
      {{test_file("no such log")}, "", 1, "", "cannot open"},
      {{native_path(REPORT_TEST_DIR)}, "", 1, "", "cannot open " + native_path(REPORT_TEST_DIR) + ": a directory, not a file\n"},
      {{"--version"}, "", 0, std::string("collide_report ") + kProjectVersion + "\n", ""},
      {{"--help"}, "", 0, "Exit status: 0 like an ideal hash", ""},
  });
  const std::string plot = read_text(svg);
  EXPECT_NE(plot.find("<title>collide_spooky_xxh3</title>"), std::string::npos);
  EXPECT_NE(plot.find("id=\"observed\""), std::string::npos);
  EXPECT_EQ(plot.substr(plot.size() - 7), "</svg>\n");
  const ProcessResult version = run_program({kProgram, "--version"});
  EXPECT_EQ(version.out, std::string("collide_report ") + kProjectVersion + "\n");
}

TEST(CollideReport, BadCommandLinesGiveTheirReason) {
  run_cases({
      {{"--frobnicate"}, "", 64, "", "collide_report: unknown option '--frobnicate'\nTry 'collide_report --help'.\n"},
      {{"--title"}, "", 64, "", "collide_report: --title needs a value (TEXT)\nTry 'collide_report --help'.\n"},
      {{"--keys=1"}, "", 64, "", "collide_report: --keys takes no value\nTry 'collide_report --help'.\n"},
  });
}

// A user's `timer collide_aes > log`, stopped: the timer's report ends the log.
TEST(CollideReport, TrailingTimerReport) {
  const std::string log = kFailingLog + "count 2^^3" +
                          "\nExit code: 130\n\n\nKernel  Time =     0.250 =    4%\nUser    Time =    46.719 =  806%\n"
                          "Process Time =    46.969 =  810%    Virtual  Memory =   1552 MB\n"
                          "Global  Time =     5.795 =  100%    Physical Memory =   1545 MB\n";
  const ProcessResult r = run_program({kProgram}, log);
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  EXPECT_NE(r.out.find("note: the log ends in a report of `timer` (from line "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" is cut short (the searcher stopped in the middle of it)"), std::string::npos) << r.out;
}

// Slices of one search as one: the sums, and each way a set of logs is not one search.
TEST(CollideReport, SliceLogsAsOneSearch) {
  const uint64_t total = 760098;
  auto slice = [&](uint64_t k, uint64_t n, uint64_t end, const std::string& searcher = "finishing_search") {
    const std::string path = test_file(searcher + ".slice-" + std::to_string(k) + "-of-" + std::to_string(n) + ".log");
    write_text(path, synthetic_slice_log({searcher, k, n, total, end, k == 1 ? std::vector<uint64_t>{200008} : std::vector<uint64_t>{}}));
    return path;
  };
  const std::string s0 = slice(0, 4, total), s1 = slice(1, 4, 200100), s3 = slice(3, 4, total);
  const std::string other_n = slice(2, 5, 100), other_searcher = slice(2, 4, 100, "far_from_ideal_search");
  const std::string whole = test_file("whole_collide_aes.log");
  write_text(whole, kIdealLog);
  const std::string list = test_file("slices.txt"), powershell_list = test_file("slices-utf16.txt");
  write_text(list, s3 + "\r\n" + s0 + "\r\n");
  write_text(powershell_list, as_utf16(s3 + "\n" + s0 + "\n"));
  run_cases({
      {{"--log-list", powershell_list, s1}, "", 2, "  slices              2 complete, 1 cut short, 1 missing, of 4\n", ""},
      {{"--log-list", list, s1}, "", 2, "  slices              2 complete, 1 cut short, 1 missing, of 4\n", ""},
      {{"--log-list=" + list, s0}, "", 1, "", "are both slice 0/4: give each slice's log once"},
      {{"--log-list", test_file("no such list")}, "", 1, "", "collide_report: cannot open the log list "},
      {{s3, s0, s1}, "", 2, "  slices              2 complete, 1 cut short, 1 missing, of 4\n", ""},
      {{s0, s1, s3}, "", 2, "missing: slice 2\n", ""},
      {{s0, s1, "--keys"}, "", 2, "  collide_keys finishing_search 200008\n", ""},
      {{s0, s1, "--keys"}, "", 2, "note: finishing_search is not one of the searchers collide_keys knows", ""},
      {{s0, s0}, "", 1, "", "are both slice 0/4: give each slice's log once"},
      {{s0, other_n}, "", 1, "", "is slice 0/4, " + other_n + " slice 2/5"},
      {{s0, other_searcher}, "", 1, "", "is a slice of finishing_search, " + other_searcher + " of far_from_ideal_search"},
      {{s0, whole}, "", 1, "", s0 + " is a slice's log, " + whole + " the log of a whole search"},
      {{whole, whole}, "", 1, "", "are both logs of a whole search"},
      {{s0, test_file("no such log")}, "", 1, "", "cannot open"},
  });
}

TEST(CollideReport, KeysCommandsNameTheSearcher) {
  const std::string named = test_file("run_collide_aes.log");
  const std::string unnamed = test_file("run.log");
  write_text(named, kFailingLog);
  write_text(unnamed, kFailingLog);
  run_cases({
      {{named, "--keys"}, "", 2, "  collide_keys collide_aes 64\n  collide_keys collide_aes 4096\n", ""},
      {{unnamed, "--keys", "--title", "collide_spooky"}, "", 2, "  collide_keys collide_spooky 1048576\n", ""},
      {{unnamed, "--keys"}, "", 2, "note: the log does not say which searcher wrote it", ""},
      {{unnamed, "--keys"}, "", 2, "  collide_keys SEARCHER 64\n", ""},
      {{"--keys"}, kIdealLog, 0, "the collide_keys command that locates the collision:\n", ""},
      {{"--keys"}, kFailingLog, 2, "collide_keys commands that locate the collisions, in the order of the log:\n", ""},
      {{"--keys"}, synthetic_log(1 << 20, {}), 0, "note: no collision, so no collide_keys command to locate one\n", ""},
  });
  // Off by default.
  EXPECT_EQ(run_program({kProgram, named}).out.find("collide_keys"), std::string::npos);
}

// Worker 0 runs far ahead of the others: by the lines before the second
// collision it stands below key 2^41, and the slowest worker past key
// 2^20 - 7. The default window (2^30 ahead) cannot reach that far, so that
// command comes with one that does; the first collision, where all stand
// together, needs none.
TEST(CollideReport, KeysCommandsCoverHowFarTheWorkersDrifted) {
  std::string log;
  for (int f = 3; f <= 20; ++f)
    for (int t = 0; t < 8; ++t) log += progress_line(f, t) + "\n";
  log += collision_line(1048584, 1) + "\n";
  for (int f = 21; f <= 40; ++f) log += progress_line(f, 0) + "\n";
  log += collision_line(1048592, 2) + "\n";
  ProcessResult r = run_program({kProgram, "--keys", "--title", "collide_spooky"}, log);
  std::erase(r.out, '\r');
  EXPECT_NE(r.out.find("  collide_keys collide_spooky 1048584\n  collide_keys collide_spooky 1048592\n"
                       "    if that finds nothing (status 4): collide_keys collide_spooky 1048592 --window "
                       "2199022206959 (the workers stood between keys 1048569 and 2199023255551 when the line was "
                       "printed)\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("--window", r.out.find("--window") + 1), std::string::npos) << "one window only:\n" << r.out;
}

TEST(CollideReport, FileNamesBeyondAscii) {
  // On Windows such a name reaches the program only through the wide command line.
  const std::string log = test_file("nuit \xc3\xa9t\xc3\xa9 collide_aes.log");
  const std::string svg = test_file("trac\xc3\xa9.svg");
  write_text(log, kFailingLog);
  std::filesystem::remove(as_path(svg));
  const ProcessResult r = run_program({kProgram, log, "--svg", svg, "--title", "\xc3\xa9t\xc3\xa9"});
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  EXPECT_NE(r.out.find("  collisions          3"), std::string::npos) << r.out;
  EXPECT_NE(read_text(svg).find("<title>\xc3\xa9t\xc3\xa9</title>"), std::string::npos);
  const ProcessResult named = run_program({kProgram, log});
  EXPECT_NE(named.out.find("Collision search report: collide_aes"), std::string::npos) << named.out;
}

#ifdef __linux__
// A log's library path and a file name with controls, shell syntax and
// bytes that are not UTF-8, a title of markup and such bytes: the terminal
// gets no control, the plot and the page stay valid, and the collide_keys
// command reaches collide_keys with the path as it is, running nothing.
TEST(CollideReport, HostileBytesInPathsAndTitles) {
  const std::string dir = test_file("hostile");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string library = "/tmp/\xff\x1b[2J$(touch pwned)'q\".so";
  const std::string log = dir + "/hostile \x1b[31m\xe9.log", svg = dir + "/plot.svg", page = dir + "/page.html";
  write_text(log, plugin_line_text("mine", "0123456789abcdef0123456789abcdef", library) + "\n" + kFailingLog);
  const ProcessResult r =
      run_program({kProgram, "--keys", "--title", "<\xff\x01 t\xc3\xaftle>", "--svg", svg, "--html", page, log});
  EXPECT_EQ(r.exit_status, 2u) << r.out << r.err;
  for (const char* part : {"Collision search report: <\\xff\\x01 t\xc3\xaftle>\n",
                           "from the plug-in library /tmp/\\xff\\x1b[2J$(touch pwned)'q\".so (XXH3-128",
                           "/hostile \\x1b[31m\\xe9.log (",
                           "\n  collide_keys --hash-library $'/tmp/\\xff\\x1b[2J$(touch pwned)\\'q\".so' 64\n"})
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
  for (char byte : {'\x1b', '\x01', '\xff', '\xe9'}) EXPECT_EQ(r.out.find(byte), std::string::npos) << int(byte);
  EXPECT_EQ(xml_errors(svg), "");
  EXPECT_EQ(html_errors(page), "");
  EXPECT_NE(read_text(page).find("<h1>&lt;\\xff\\x01 t\xc3\xaftle&gt;</h1>"), std::string::npos);

  // Pasted into bash, each command gives collide_keys three arguments.
  std::string commands;
  for (const std::string& line : split_lines(r.out))
    if (line.starts_with("  collide_keys ")) commands += line + "\n";
  const ProcessResult pasted = run_program(
      {"/bin/bash", "-c", "cd \"$0\" && collide_keys() { printf '[%s]' \"$@\"; echo; }\n" + commands + "ls", dir});
  std::string expected;
  for (const char* counter : {"64", "4096", "1048576"})
    expected += "[--hash-library][" + library + "][" + counter + "]\n";
  EXPECT_EQ(pasted.out, expected + "hostile \x1b[31m\xe9.log\npage.html\nplot.svg\n") << commands << pasted.err;
}
#endif

// Output that cannot be written has a status of its own, after the
// verdict was reached: it is not bad input.
TEST(CollideReport, UnwritableOutputHasItsOwnStatus) {
  const ProcessResult plot = run_program({kProgram, "--svg", test_file("no such folder/plot.svg")}, kIdealLog);
  EXPECT_EQ(plot.exit_status, 3u);
  EXPECT_NE(plot.err.find("cannot write " + test_file("no such folder/plot.svg") + ": "), std::string::npos)
      << plot.err;
  EXPECT_NE(plot.out.find("verdict"), std::string::npos);  // the report itself was written
#ifdef __linux__
  const std::string log = test_file("full_disk.log");
  write_text(log, kFailingLog);
  const ProcessResult full = run_program({"/bin/sh", "-c", "exec \"$0\" \"$1\" > /dev/full", kProgram, log});
  EXPECT_EQ(full.exit_status, 3u) << full.err;
  EXPECT_NE(full.err.find("collide_report: cannot write the report to standard output: No space left on device"),
            std::string::npos)
      << full.err;
  const ProcessResult version = run_program({"/bin/sh", "-c", "exec \"$0\" --version > /dev/full", kProgram});
  EXPECT_EQ(version.exit_status, 3u) << version.err;
  // A report long enough to be written in pieces: a line for each of 1000
  // slices that never started.
  const std::string many = test_file("many");
  std::filesystem::create_directories(many);
  std::string list;
  for (int k = 0; k < 1000; ++k) {
    const std::string slice_log = many + "/collide_spooky.slice-" + std::to_string(k) + "-of-1000.log";
    write_text(slice_log, "");
    list += slice_log + "\n";
  }
  write_text(many + "/list.txt", list);
  const ProcessResult long_report = run_program(
      {"/bin/sh", "-c", "exec \"$0\" --log-list \"$1\" > /dev/full", kProgram, many + "/list.txt"});
  EXPECT_EQ(long_report.exit_status, 3u) << long_report.err;
  EXPECT_EQ(long_report.err, "collide_report: cannot write the report to standard output: No space left on device\n");
#endif
}

// Slices whose searcher never started or never got far: an empty log, one
// with only its first line, one whose "all done" lost its line end. They
// hashed nothing (or part of their keys), and the rest is judged.
TEST(CollideReport, SlicesThatHashedNothing) {
  const uint64_t total = 760098;
  std::filesystem::create_directories(as_path(test_file("nothing")));
  auto path = [&](const std::string& searcher, uint64_t k, uint64_t n) {
    return test_file("nothing/" + searcher + ".slice-" + std::to_string(k) + "-of-" + std::to_string(n) + ".log");
  };
  const std::string s0 = path("finishing_search", 0, 4), s1 = path("finishing_search", 1, 4);
  const std::string s2 = path("finishing_search", 2, 4), s3 = path("finishing_search", 3, 4);
  const std::string stray = test_file("stray.log"), other = path("far_from_ideal_search", 1, 4);
  write_text(s0, synthetic_slice_log({"finishing_search", 0, 4, total, total, {}}));
  write_text(s1, "");
  write_text(s2, synthetic_slice_log({"finishing_search", 2, 4, total, 0, {}}));
  std::string s3_text = synthetic_slice_log({"finishing_search", 3, 4, total, total, {}});
  s3_text.pop_back();  // "all done" without its line end: cut short
  write_text(s3, s3_text);
  write_text(stray, "");
  write_text(other, "");
  const SliceRange r1 = slice_range(1, 4, total), r2 = slice_range(2, 4, total);
  const std::string keys1 = "of keys " + group_digits(r1.first) + " to " + group_digits(r1.last);
  const std::string keys2 = "of keys " + group_digits(r2.first) + " to " + group_digits(r2.last);
  const uint64_t s3_lines = static_cast<uint64_t>(std::count(s3_text.begin(), s3_text.end(), '\n')) + 1;
  const std::string spooky = path("collide_spooky", 0, 2);
  write_text(spooky, "");
  const SliceRange half = slice_range(0, 2, kEnumerationKeys);
  run_cases({
      {{s0, s1, s2, s3, stray}, "", 0, "  slices              1 complete, 3 cut short, 0 missing, of 4\n", ""},
      {{s0, s1, s2, s3, stray}, "", 0,
       "cut short: slice 1 (" + s1 + ") hashed nothing " + keys1 + ": the log is empty (the searcher failed to start)\n"
       "cut short: slice 2 (" + s2 + ") hashed nothing " + keys2 + ": 0 of " + group_digits(r2.last - r2.first + 1) +
           " keys (0.0 %), no progress yet\n"
       "cut short: slice 3 (" + s3 + ") reached key ", ""},
      {{s0, s1, s2, s3, stray}, "", 0, "note: line " + group_digits(s3_lines) + " in " + s3 + " is cut short", ""},
      {{s0, s1, s2, s3, stray}, "", 0, "note: " + stray + " holds no searcher line, and its name does not say which "
                                       "slice it is (SEARCHER.slice-K-of-N.log): it is left out\n", ""},
      // Nothing but slices that never started: each is named, no verdict.
      {{s1}, "", 1, "  verdict             no verdict: the logs show no key hashed yet\n", ""},
      {{s1}, "", 1, "cut short: slice 1 (" + s1 + ") hashed nothing: the log is empty", ""},
      {{spooky}, "", 1, "hashed nothing of keys 1 to " + group_digits(half.last) + ": the log is empty", ""},
      // The name places an empty log as strictly as a first line would.
      {{s0, other}, "", 1, "", "is a slice of finishing_search, " + other + " of far_from_ideal_search"},
      {{s1, s1}, "", 1, "", "are both slice 1/4: give each slice's log once"},
      {{stray}, "", 1, "", "collide_report: " + stray + ": the log holds no searcher line\n"},
      {{stray, stray}, "", 1, "", "collide_report: none of the 2 logs holds a searcher line\n"},
  });
}

// The plot and the page never land on a file that is read, by any name, nor
// on a file that collide_report did not write unless asked; a refusal writes
// nothing.
TEST(CollideReport, OutputsNeverOverwriteAnInput) {
  const std::string victim = test_file("victim.log"), link = test_file("victim-link.log");
  const std::string notes = test_file("notes.txt"), list = test_file("victim-list.txt");
  const std::string plot = test_file("ours.svg"), empty = test_file("empty.svg");
  write_text(victim, kFailingLog);
  std::filesystem::remove(as_path(link));
  std::filesystem::create_hard_link(as_path(victim), as_path(link));
  write_text(list, victim + "\n");
  write_text(notes, "my notes\n");
  write_text(empty, "");
  std::filesystem::remove(as_path(plot));
  const std::string refused = " would be written over it (";
  run_cases({
      {{"--svg", victim, victim}, "", 1, "", "will not write the plot over " + victim +
                                             ", which collide_report did not write (is it a log?); give --force"},
      {{"--svg", notes, victim}, "", 1, "", "will not write the plot over " + notes},
      // Not even when asked to overwrite.
      {{"--svg", victim, "--force", victim}, "", 1, "", victim + " is read, and the plot" + refused + victim + ")"},
      {{"--force", "--svg", link, victim}, "", 1, "", victim + " is read, and the plot" + refused + link + ")"},
      {{"--svg", list, "--force", "--log-list", list}, "", 1, "", "the log list " + list + " is read"},
      {{"--html", victim, victim}, "", 1, "", "will not write the status page over " + victim},
      {{"--html", link, "--force", victim}, "", 1, "", victim + " is read, and the status page" + refused + link + ")"},
      {{"--html", notes, "--svg", notes, "--force", victim}, "", 1, "",
       "the plot and the status page would both be written to " + notes},
  });
  EXPECT_EQ(read_text(victim), kFailingLog);
  EXPECT_EQ(read_text(notes), "my notes\n");
  const std::string page = test_file("ours.html");
  std::filesystem::remove(as_path(page));
  run_cases({
      {{"--svg", plot, victim}, "", 2, "FAIL", ""},
      {{"--svg", plot, victim}, "", 2, "FAIL", ""},  // a plot of ours is replaced
      {{"--html", page, victim}, "", 2, "FAIL", ""},
      {{"--html", page, victim}, "", 2, "FAIL", ""},
      {{"--svg", page, victim}, "", 1, "", "will not write the plot over " + page},  // a page is not a plot
      {{"--svg", empty, victim}, "", 2, "FAIL", ""},
      {{"--svg", notes, "--force", victim}, "", 2, "FAIL", ""},
  });
  for (const std::string& svg : {plot, empty, notes}) EXPECT_TRUE(read_text(svg).starts_with("<?xml")) << svg;
  EXPECT_TRUE(read_text(page).starts_with("<!DOCTYPE html>")) << page;
  EXPECT_EQ(read_text(victim), kFailingLog);
#ifdef __linux__
  // Standard input is a file too.
  const ProcessResult piped =
      run_program({"/bin/sh", "-c", "exec \"$0\" --force --svg \"$1\" < \"$1\"", kProgram, victim});
  EXPECT_EQ(piped.exit_status, 1u) << piped.err;
  EXPECT_NE(piped.err.find("standard input is read, and the plot"), std::string::npos) << piped.err;
  EXPECT_EQ(read_text(victim), kFailingLog);
#endif
}

// A search of another family: the page names it, for readers and for tools.
TEST(CollideReport, StatusPageNamesTheFamily) {
  const std::string dir = std::string(REPORT_TEST_DIR) + "/family-page";
  std::filesystem::remove_all(as_path(dir));
  std::filesystem::create_directories(as_path(dir));
  const std::string log = dir + "/collide_spooky.log";
  write_text(log, "key family: 2-byte keys with 1 to 5 bits set, 6884 keys\n" + synthetic_log(6884, {}) + "all done\n");
  const ProcessResult r = run_program({kProgram, "--html", native_path(dir + "/page.html"), native_path(log)});
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  const std::string page = read_text(dir + "/page.html");
  EXPECT_NE(page.find("the log of a whole search, of the <b id=\"family\" data-key-bytes=\"2\" data-max-bits=\"5\">"
                      "2-byte keys with 1 to 5 bits set</b>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("<dt>key family</dt><dd>2-byte keys with 1 to 5 bits set (6,884 keys)</dd>"), std::string::npos);
}

// --html over slice logs with their times beside them: every state in the
// map, the page written whole, and the same bytes from both builds (the
// Linux build leaves its page for the Windows build's run of this test).
std::string count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return std::to_string(count);
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A run too small to tell says how long more keys would take, at its own
// speed: from the slices' times files where they have ended.
TEST(CollideReport, TooSmallRunTakesItsSpeedFromTheTimesFiles) {
  const std::string dir = std::string(REPORT_TEST_DIR) + "/too-small";
  std::filesystem::remove_all(as_path(dir));
  std::filesystem::create_directories(as_path(dir));
  std::vector<std::string> args = {kProgram};
  for (uint64_t k = 0; k < 2; ++k) {
    const std::string name = dir + "/collide_spooky.slice-" + std::to_string(k) + "-of-1000";
    const SliceRange range = slice_range(k, 1000, kEnumerationKeys);
    write_text(name + ".log", synthetic_slice_log({"collide_spooky", k, 1000, kEnumerationKeys,
                                                   range.first + (uint64_t{1} << 33) - 1, {}}));
    args.push_back(native_path(name + ".log"));
  }
  const ProcessResult untimed = run_program(args);
  EXPECT_EQ(untimed.exit_status, 0u) << untimed.err;
  EXPECT_NE(untimed.out.find("(no times file beside the logs, and no timer's report in them, gives this run's speed)"),
            std::string::npos)
      << untimed.out;
  write_text(dir + "/collide_spooky.slice-0-of-1000.times", "start 1766610000\nend 1766610032\n");
  write_text(dir + "/collide_spooky.slice-1-of-1000.times", "start 1766610000\nend 1766610032\n");
  const ProcessResult timed = run_program(args);
  EXPECT_EQ(timed.exit_status, 0u) << timed.err;
  // 2^34 keys in 32 s.
  EXPECT_NE(timed.out.find(" at this run's speed (5.37e+08 keys per second, from the times files of 2 ended slices)\n"),
            std::string::npos)
      << timed.out;
}

TEST(CollideReport, StatusPage) {
  const std::string dir = std::string(REPORT_TEST_DIR) + "/status-page";
  std::filesystem::remove_all(as_path(dir));
  std::filesystem::create_directories(as_path(dir));
  const uint64_t n = 6, total = 760098;
  struct Slice {
    uint64_t k, end_point;
    bool header_only;
    const char* times;  // nullptr: no times file
  };
  const Slice slices[] = {{0, total, false, "start 1766610000\nend 1766613600\n"},
                          {1, 200000, false, "start 1766610000\nend 1766612000\n"},
                          {2, 0, true, "start 1766613600\n"},  // runs: its first line so far
                          {4, total, false, "start 0\nend 1766613600\n"},  // a clock never set: left out
                          {5, 0, true, "start 1766613600\nend 1766613601\n"}};  // hashed nothing
  std::vector<std::string> args = {kProgram, "--html", native_path(dir + "/page.html")};
  for (const Slice& s : slices) {
    const std::string name = dir + "/finishing_search.slice-" + std::to_string(s.k) + "-of-6";
    std::string log = synthetic_slice_log({"finishing_search", s.k, n, total, s.end_point, {}});
    if (s.header_only) log.resize(log.find('\n') + 1);
    write_text(name + ".log", log);
    if (s.times != nullptr) write_text(name + ".times", s.times);
    args.push_back(native_path(name + ".log"));
  }
  const ProcessResult r = run_program(args);
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  const std::string page = read_text(dir + "/page.html");
  EXPECT_FALSE(std::filesystem::exists(as_path(dir + "/page.html.partial")));
  // The text report inside, line by line as printed.
  EXPECT_NE(page.find("<pre>" + xml_escape(r.out) + "</pre>"), std::string::npos) << page;
  for (const auto& [part, count] : std::vector<std::pair<std::string, std::string>>{
           {"data-state=\"complete\"", "2"}, {"data-state=\"cut\"", "2"}, {"data-state=\"missing\"", "1"},
           {"data-state=\"failed\"", "1"}, {"data-running=\"1\"", "1"}, {"id=\"verdict\"", "1"},
           {"data-outcome=\"like-ideal\"", "1"}, {"slice 2, keys 253,367 to 380,049: running since 2025-12-24 22:00:00 UTC, at 0 of", "1"},
           {"cut short: <b data-total=\"cut\">2</b> (1 of them running)", "1"},
           {"id=\"keys-per-second\"", "1"}, {"id=\"bound\"", "1"}, {"</html>\n", "1"},
           {"1 times file is not of the format (start SECONDS, end SECONDS: UTC times from 2000 to 9999", "1"}})
    EXPECT_EQ(count_of(page, part), count) << part;
  // One timed completion, slice 0 in an hour, sets the pace for the four
  // slices not complete, from the last time known (slice 5's end).
  EXPECT_NE(page.find("<dt>slices per hour</dt><dd id=\"slices-per-hour\">1</dd>"), std::string::npos);
  EXPECT_NE(page.find("about 4 h 00 min for 4 slices at the recent rate of 1 an hour: done about "
                      "2025-12-25 02:00:01 UTC"),
            std::string::npos);

  // The log names are the one part that differs: each build's own paths.
  std::string same = page;
  for (const std::string& dir_name : {native_path(dir) + "\\", native_path(dir) + "/"})
    same = replace_all(same, dir_name, "DIR/");
#ifdef _WIN32
  const std::string linux_page = read_text(native_path(std::string(LINUX_REPORT_TEST_DIR) + "/status_page_linux.html"));
  ASSERT_FALSE(linux_page.empty()) << "no page from the Linux build to compare with: run the linux-release "
                                      "tests first (scripts/test-all.sh does)";
  EXPECT_EQ(same, linux_page);
#else
  write_text(std::string(REPORT_TEST_DIR) + "/status_page_linux.html", same);
#endif

  // A page that cannot be written: status 3, the report printed, nothing left behind.
  const std::string nowhere = dir + "/no such folder/page.html";
  const ProcessResult unwritable = run_program({kProgram, "--html", native_path(nowhere), args.back()});
  EXPECT_EQ(unwritable.exit_status, 3u) << unwritable.err;
  EXPECT_NE(unwritable.out.find("verdict"), std::string::npos);
  EXPECT_NE(unwritable.err.find("cannot write " + native_path(nowhere) + ".partial"), std::string::npos) << unwritable.err;
}

// --json beside the text report and alone, for runs of each kind: the JSON
// read by Python's json module and checked against the text report of the
// same run (testkit/support/check_json_report.py); on Windows, the same
// bytes as the Linux build's.
TEST(CollideReport, JsonAgreesWithTheTextReport) {
  const std::string dir = std::string(REPORT_TEST_DIR) + "/json";
  std::filesystem::remove_all(as_path(dir));
  std::filesystem::create_directories(as_path(dir));
  auto slice_file = [&](uint64_t k) { return dir + "/collide_spooky.slice-" + std::to_string(k) + "-of-8"; };
  // Slices: 0 complete, 1 and 4 cut short, 2 never started, 3 without its
  // table; 5 to 7 missing. 0 and 1 timed.
  for (uint64_t k : {0, 1, 3, 4}) {
    const SliceRange range = slice_range(k, 8, kEnumerationKeys);
    const uint64_t end = k == 0 ? range.last : k == 3 ? range.first : range.first + (uint64_t{1} << (30 + k)) - 1;
    std::string log = synthetic_slice_log({"collide_spooky", k, 8, kEnumerationKeys, end, {}});
    if (k == 3) log = log.substr(0, log.find('\n') + 1) + "could not malloc\n";
    write_text(slice_file(k) + ".log", log);
  }
  write_text(slice_file(2) + ".log", "");
  write_text(slice_file(0) + ".times", "start 1766610000\nend 1766613600\n");
  write_text(slice_file(1) + ".times", "start 1766610000\nend 1766610100\n");
  const std::string whole = dir + "/whole.log";
  std::vector<uint64_t> burst = {uint64_t{1} << 46};
  for (uint64_t i = 2; i <= 21; ++i) burst.push_back((uint64_t{1} << 48) + 8 * (i - 1));
  // A library path no terminal should get raw: controls, a byte that is no UTF-8, quotes.
  write_text(whole, "plugin hash my_hash, XXH3-128 of the library file 0123456789abcdef0123456789abcdef, "
                    "library /lib/\x01\xff\xe2\x82\xac\xef\xb7\x90\"\\x.so\n" +
                        synthetic_log(uint64_t{1} << 49, burst));
  const std::string unallocated = dir + "/collide_aes.log";
  write_text(unallocated, "could not malloc\n");
  struct Run {
    const char* name;
    std::vector<std::string> logs;
    std::string title;
    unsigned status;
  } runs[] = {
      {"slices", {slice_file(0), slice_file(1), slice_file(2), slice_file(4)}, "", 0},
      {"slices-without-table", {slice_file(0), slice_file(3)}, "", 1},
      {"whole-fail", {whole}, "\"my\" hash \\ \xc3\xa9t\xc3\xa9", 2},
      {"no-verdict", {unallocated}, "", 1},
  };
  for (const Run& run : runs) {
    const std::string json = dir + "/" + run.name + ".json";
    std::vector<std::string> args = {kProgram, "--json", native_path(json)};
    if (!run.title.empty()) args.insert(args.end(), {"--title", run.title});
    for (const std::string& log : run.logs) args.push_back(native_path(log.ends_with(".log") ? log : log + ".log"));
    const ProcessResult beside = run_program(args);
    EXPECT_EQ(beside.exit_status, run.status) << run.name << beside.err;
    args[2] = "-";
    const ProcessResult alone = run_program(args);
    EXPECT_EQ(alone.exit_status, run.status) << run.name;
    const std::string written = read_text(json);
    EXPECT_EQ(alone.out, written) << run.name;
    // The logs' paths, as the JSON writes them (a Windows path's backslashes escaped).
    std::string same = written;
    for (const std::string& form : {replace_all(native_path(dir), "\\", "\\\\") + "\\\\", native_path(dir) + "/"})
      same = replace_all(same, form, "DIR/");
    const std::string linux_copy = std::string(LINUX_REPORT_TEST_DIR) + "/json_linux_" + run.name + ".json";
#ifdef _WIN32
    const std::string linux_json = read_text(native_path(linux_copy));
    ASSERT_FALSE(linux_json.empty()) << "no JSON from the Linux build to compare with: run the linux-release "
                                        "tests first (scripts/test-all.sh does)";
    EXPECT_EQ(json_difference(same, linux_json, kRoundingTolerance), "") << run.name;
#else
    write_text(linux_copy, same);
    const std::string text = dir + "/" + run.name + ".txt";
    write_text(text, beside.out);
    const ProcessResult checked =
        run_program({PYTHON3_PATH, JSON_CHECK_SCRIPT, text, json, std::to_string(run.status)});
    EXPECT_EQ(checked.exit_status, 0u) << run.name << ": " << checked.err << checked.out << "\n" << beside.out;
#endif
  }
}

}  // namespace
