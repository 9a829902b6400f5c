// A hash brought as a shared library, as a user runs it: collide_plugin,
// hash128 --hash-library and collide_keys --hash-library on our SpookyHash
// as a plug-in (the same hashes and lines as the built-in searcher), on the
// weak test hash as a plug-in (collisions found and located), on the
// README's example, and on every kind of library they must refuse. The
// far-pairs hash's slice is in tests/apps/collide_pairs/pairs_end_to_end_test.cpp.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "lib/cli/shell_quote.h"
#include "lib/keys/key_position.h"
#include "testkit/support/collision_windows.h"
#include "testkit/support/sample_file.h"
#include "testkit/support/subprocess.h"

namespace {

const std::string kCollidePlugin = native_path(COLLIDE_PLUGIN_PATH);
const std::string kHash128 = native_path(HASH128_PATH);
const std::string kCollideKeys = native_path(COLLIDE_KEYS_PATH);
const std::string kFinishingPluginSearch = native_path(FINISHING_PLUGIN_SEARCH_PATH);
const std::string kFinishingSearch = native_path(FINISHING_SEARCH_PATH);

ProcessResult run(const std::string& program, std::vector<std::string> args) {
  args.insert(args.begin(), program);
  ProcessResult r = run_program(args);
  EXPECT_TRUE(r.started) << r.err;
  std::erase(r.err, '\r');  // standard error stays a text stream on Windows
  return r;
}

// The first line of every log of a plug-in: what its program must print.
std::string plugin_line(const std::string& name, const std::string& build_path, const std::string& given) {
  std::ifstream in(build_path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  char digest[33];
  std::snprintf(digest, sizeof digest, "%016" PRIx64 "%016" PRIx64, h.high64, h.low64);
  return "plugin hash " + name + ", XXH3-128 of the library file " + digest + ", library " + given;
}

// Changes the working directory for one scope: the programs see a bare
// library name relative to it.
struct WorkingDirectory {
  std::filesystem::path before = std::filesystem::current_path();
  explicit WorkingDirectory(const std::filesystem::path& to) {
    std::filesystem::create_directories(to);
    std::filesystem::current_path(to);
  }
  ~WorkingDirectory() { std::filesystem::current_path(before); }
};

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TEST(Plugin, EveryRefusedLibraryIsRefusedWithItsReasonBeforeAnythingElse) {
  const std::string not_a_library = std::string(PLUGIN_TEST_DIR) + "/not_a_library" + file_name(SOUND_PLUGIN_PATH).substr(12);
  std::ofstream(not_a_library) << "not a library\n";
#ifdef _WIN32
  const std::string system_library = "kernel32.dll";  // found on the system's path, were it searched
#else
  const std::string system_library = "libc.so.6";
#endif
  const struct {
    std::string library;
    std::string reason;
  } cases[] = {
      {native_path(WRONG_VERSION_PLUGIN_PATH), "has interface version 2; this program takes version 1"},
      {native_path(NO_HASH_PLUGIN_PATH), "lacks the required function collide128_hash "},
      {native_path(BAD_NAME_PLUGIN_PATH), "collide128_hash_name must give 1 to 64 of the characters"},
      {native_path(BAD_CHILDREN_PLUGIN_PATH), "collide128_hash_children of the key {"},
      {native_path(SHORT_TAIL_PLUGIN_PATH), "collide128_hash_children leaves key 1 of the 1 it was given unwritten"},
      {native_path(PARENT_BIT_PLUGIN_PATH), "collide128_hash_children of the key {1000,"},
      {native_path(std::string(PLUGIN_TEST_DIR) + "/no_such_library.so"), "cannot be loaded"},
      {native_path(not_a_library), "cannot be loaded"},
      {system_library, "cannot be loaded"},
      {file_name(SOUND_PLUGIN_PATH), "cannot be loaded"},  // a bare name, not in the working directory
  };
  const WorkingDirectory empty(std::string(PLUGIN_TEST_DIR) + "/empty");
  for (const auto& c : cases) {
    const struct {
      std::string program;
      std::vector<std::string> args;
    } runs[] = {
        {kCollidePlugin, {"--hash", c.library}},
        {kCollidePlugin, {"--slice", "3/8", "--hash=" + c.library}},
        {kCollidePlugin, {"--hash", c.library, "--slices", "4"}},
        {kCollidePlugin, {"--slice", "0/4", "--plan", "--hash", c.library}},
        {kHash128, {"--hash-library", c.library, "--key-bits", "3199"}},
        {kCollideKeys, {"--hash-library", c.library, "8"}},
    };
    for (const auto& r : runs) {
      const ProcessResult p = run(r.program, r.args);
      EXPECT_EQ(p.exit_status, 64u) << c.library << " " << file_name(r.program) << "\n" << p.err;
      EXPECT_NE(p.err.find(c.reason), std::string::npos) << c.library << " " << file_name(r.program) << "\n" << p.err;
      EXPECT_EQ(p.out, "") << "nothing printed, nothing allocated: " << c.library;
    }
  }
}

// A fault that the checks at load cannot see (the batch form is wrong only
// on the search's own threads) is found by the sample of the search's
// batches: the search stops at once, names the library, and ends with a
// status of its own.
TEST(Plugin, ABatchFormWrongOnlyInTheSearchStopsIt) {
  const std::string library = native_path(WORKER_THREADS_PLUGIN_PATH);
  for (const std::string& program : {kFinishingPluginSearch, kCollidePlugin}) {
    const ProcessResult r = run(program, {"--hash", library});
    EXPECT_EQ(r.exit_status, 5u) << file_name(program) << "\n" << r.err;
    EXPECT_NE(r.err.find("the plug-in library " + library +
                         " (hash test_hash) failed its check during the search: collide128_hash_children of the key {"),
              std::string::npos)
        << r.err;
    const std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), plugin_line("test_hash", WORKER_THREADS_PLUGIN_PATH, library));
    EXPECT_NE(lines.back(), "all done");
  }
}

// A plug-in that crashes, in its own code or in the C library it calls: the
// line on standard error says which library, and whether the fault lay in
// its code; the status stays the crash's.
TEST(Plugin, ACrashNamesTheLibrary) {
#ifdef _WIN32
  const std::string fault = "exception 0xC0000005";
  constexpr unsigned kStatus = 0xC0000005u;  // the access violation's code
#else
  const std::string fault = "SIGSEGV";
  constexpr unsigned kStatus = 128 + 11;
#endif
  const struct {
    std::string library, where;
  } cases[] = {
      {native_path(CRASH_PLUGIN_PATH), " in the code of the plug-in library "},
      {native_path(BAD_POINTER_PLUGIN_PATH), " outside the code of the plug-in library "},
  };
#ifdef __SANITIZE_ADDRESS__
  constexpr bool kStatusIsTheFaults = false;  // the sanitizer's handler, the one before ours, ends the process
#else
  constexpr bool kStatusIsTheFaults = true;
#endif
  for (const auto& c : cases) {
    const ProcessResult r = run(kCollidePlugin, {"--hash", c.library});
    if (kStatusIsTheFaults) EXPECT_EQ(r.exit_status, kStatus) << r.err;
    else EXPECT_NE(r.exit_status, 0u) << r.err;
    EXPECT_EQ(r.err.rfind(fault + c.where + c.library, 0), 0u) << r.err;
  }
}

// What a plug-in prints lands in the log: collide_report refuses the log and
// says that the plug-in may have printed the line.
TEST(Plugin, APluginsOwnOutputInTheLogIsPutDownToIt) {
  const ProcessResult search = run(kFinishingPluginSearch, {"--hash", native_path(CHATTY_PLUGIN_PATH)});
  ASSERT_EQ(search.exit_status, 0u) << search.err;
  ASSERT_NE(search.out.find("\nhello from the plug-in\n"), std::string::npos) << search.out.substr(0, 400);
  const ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), "-"}, search.out);
  EXPECT_EQ(report.exit_status, 1u) << report.out;
  EXPECT_NE(report.err.find(": not a line that a searcher prints"), std::string::npos) << report.err;
  EXPECT_NE(report.err.find("the plug-in library of this log may have printed it"), std::string::npos) << report.err;
}

// A bare name is the file in the working directory, and only that.
TEST(Plugin, ABareNameIsTheLibraryInTheWorkingDirectory) {
  const WorkingDirectory here(std::filesystem::path(SOUND_PLUGIN_PATH).parent_path());
  const ProcessResult r = run(kHash128, {"--hash-library", file_name(SOUND_PLUGIN_PATH), "--key-bits", "3199"});
  EXPECT_EQ(r.exit_status, 0u) << r.err;
  EXPECT_EQ(r.out.size(), 16 + 1 + 16 + 2 + std::string("key-bits=3199\n").size()) << r.out;
}

// Key for key at positions spread over the enumeration, through both forms
// of the plug-in: the hashes of collide_spooky.
TEST(Plugin, OurSpookyHashAsAPluginGivesCollideSpookysHashes) {
  const uint64_t total = family_key_count(kDefaultFamily);
  for (uint64_t position : {uint64_t{1}, uint64_t{2}, uint64_t{3201}, uint64_t{5118407}, uint64_t{1} << 40,
                            (uint64_t{1} << 50) + 3, total - 1, total}) {
    const ProcessResult bits = run(kHash128, {"--key-at", std::to_string(position)});
    ASSERT_EQ(bits.exit_status, 0u) << bits.err;
    const std::string list = bits.out.substr(0, bits.out.size() - 1);
    const std::string built_in = run(kHash128, {"--hash", "spooky", "--key-bits", list}).out;
    ASSERT_EQ(built_in.size(), 16 + 1 + 16 + 2 + 9 + list.size() + 1) << built_in;
    for (const char* plugin : {SPOOKY_PLUGIN_PATH, SPOOKY_CHILDREN_PLUGIN_PATH})
      EXPECT_EQ(run(kHash128, {"--hash-library", native_path(plugin), "--key-bits", list}).out, built_in)
          << "position " << position << ", " << plugin;
  }
}

std::vector<std::string> sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The whole small enumeration: the line that names the library, then the
// same lines as the built-in searcher's (in an order of their own, as the
// workers print them).
TEST(Plugin, TheFinishingSearchOnThePluginPrintsTheBuiltInSearchersLines) {
  const ProcessResult built_in = run(kFinishingSearch, {});
  ASSERT_EQ(built_in.exit_status, 0u) << built_in.err;
  for (const char* plugin : {SPOOKY_PLUGIN_PATH, SPOOKY_CHILDREN_PLUGIN_PATH}) {
    const ProcessResult r = run(kFinishingPluginSearch, {"--hash", native_path(plugin)});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    std::vector<std::string> lines = split_lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), plugin_line("spooky", plugin, native_path(plugin)));
    lines.erase(lines.begin());
    EXPECT_EQ(lines.back(), "all done");
    EXPECT_EQ(sorted(lines), sorted(split_lines(built_in.out))) << plugin;
  }
}

// The README's one-file example, built as the README builds it: its batch
// form passes the start-up check, and a search on it runs to the end.
TEST(Plugin, TheReadmesExampleLoadsAndSearches) {
  const ProcessResult r = run(kFinishingPluginSearch, {"--hash", native_path(SUM_MIX_PLUGIN_PATH)});
  ASSERT_EQ(r.exit_status, 0u) << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), plugin_line("sum_mix", SUM_MIX_PLUGIN_PATH, native_path(SUM_MIX_PLUGIN_PATH)));
  EXPECT_EQ(lines.back(), "all done");
}

#ifndef _WIN32
// The slice scripts run a plug-in's search through a two-line wrapper that
// names the library (as the README shows), and the report over the slices'
// logs says what was tested.
// run-slices.sh over N slices of the small plug-in searcher on `library`,
// in a fresh folder `name` of the test's, with its logs in name/logs.
ProcessResult run_slices_of(const std::string& name, const char* library, int n) {
  const std::filesystem::path dir = std::filesystem::path(PLUGIN_TEST_DIR) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string wrapper = (dir / "small_plugin_wrapper").string();
  std::ofstream(wrapper) << "#!/bin/sh\nexec '" << FINISHING_PLUGIN_SEARCH_PATH << "' --hash '" << library
                         << "' \"$@\"\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  return run("/bin/bash", {RUN_SLICES_PATH, "--logs", (dir / "logs").string(), wrapper, std::to_string(n), "1"});
}

TEST(Plugin, RunSlicesRunsAPluginsSearchThroughAWrapper) {
  const std::string logs = (std::filesystem::path(PLUGIN_TEST_DIR) / "run-slices" / "logs").string();
  const ProcessResult r = run_slices_of("run-slices", SPOOKY_CHILDREN_PLUGIN_PATH, 3);
  EXPECT_EQ(r.exit_status, 0u) << r.out << r.err;
  const std::vector<std::string> lines = split_lines(r.out);
  const auto tested = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& line) { return line.rfind("  hash under test ", 0) == 0; });
  ASSERT_NE(tested, lines.end()) << r.out;
  EXPECT_NE(tested->find(" spooky, from the plug-in library " SPOOKY_CHILDREN_PLUGIN_PATH " (XXH3-128 of the file "),
            std::string::npos)
      << *tested;
  for (int k = 0; k < 3; ++k) {
    std::ifstream in(logs + "/collide_plugin.slice-" + std::to_string(k) + "-of-3.log");
    std::string first, second, third;
    std::getline(in, first);
    std::getline(in, second);
    std::getline(in, third);
    EXPECT_EQ(first, plugin_line("spooky", SPOOKY_CHILDREN_PLUGIN_PATH, SPOOKY_CHILDREN_PLUGIN_PATH)) << k;
    EXPECT_EQ(second, "key family: 5-byte keys with 1 to 5 bits set, 760098 keys") << k;
    EXPECT_EQ(third.rfind("slice " + std::to_string(k) + "/3 of collide_plugin: keys ", 0), 0u) << third;
  }
}

// A slice stopped by the check of its batches: the script says why.
TEST(Plugin, RunSlicesSaysWhyAPluginsSliceStopped) {
  const ProcessResult r = run_slices_of("run-slices-mismatch", WORKER_THREADS_PLUGIN_PATH, 2);
  EXPECT_EQ(r.exit_status, 4u) << r.out << r.err;  // not every slice complete
  for (int k = 0; k < 2; ++k)
    EXPECT_NE(r.out.find("slice " + std::to_string(k) +
                         "/2 stopped: its hash library's batch form gave another hash than its single-key form"),
              std::string::npos)
        << r.out;
  EXPECT_NE(r.err.find("failed its check during the search"), std::string::npos) << r.err;
}
#endif

// A slice of collide_plugin: the library's line, then the slice's own first
// line, then the slice's progress.
TEST(Plugin, ASliceOfCollidePluginNamesTheLibraryThenTheSlice) {
  const std::string library = native_path(SPOOKY_CHILDREN_PLUGIN_PATH);
  const std::string out =
      run_until({kCollidePlugin, "--hash", library, "--slice", "52859/1048576"}, 24000,
                [](const std::string& printed) { return split_lines(printed).size() >= 3; })
          .out;
  const std::vector<std::string> lines = split_lines(out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], plugin_line("spooky", SPOOKY_CHILDREN_PLUGIN_PATH, library));
  EXPECT_EQ(lines[1], "slice 52859/1048576 of collide_plugin: keys 140737431655750 to 140740094162260 of "
                      "2791840427095840 (2662506511 keys)");
  EXPECT_EQ(lines[2].rfind("slice count 2^^0, counter ", 0), 0u) << lines[2];

  // collide_report says what was tested.
  const ProcessResult report = run_program({native_path(COLLIDE_REPORT_PATH), "-"}, out);
  EXPECT_NE(report.out.find("spooky, from the plug-in library " + library + " (XXH3-128 of the file "),
            std::string::npos)
      << report.out << report.err;
}

// The plan with a library begins as the search does, with the library's
// line (the slice scripts tell a run's hash by it); without one, the plan
// alone.
TEST(Plugin, ThePlanWithALibraryBeginsWithTheLibrarysLine) {
  const std::string library = native_path(SPOOKY_CHILDREN_PLUGIN_PATH);
  const std::string line = plugin_line("spooky", SPOOKY_CHILDREN_PLUGIN_PATH, library) + "\n";
  for (const std::vector<std::string>& plan : {std::vector<std::string>{"--slice", "3/8", "--plan"}, {"--slices", "2"}}) {
    const ProcessResult alone = run(kCollidePlugin, plan);
    ASSERT_EQ(alone.exit_status, 0u) << alone.err;
    EXPECT_EQ(alone.out.rfind("slice ", 0), 0u) << alone.out;
    std::vector<std::string> args = plan;
    args.insert(args.end(), {"--hash", library});
    const ProcessResult named = run(kCollidePlugin, args);
    EXPECT_EQ(named.exit_status, 0u) << named.err;
    EXPECT_EQ(named.out, line + alone.out) << plan.front();
  }
}

// The tests' weak hash as a plug-in: collide_plugin finds collisions within
// seconds, and collide_keys --hash-library finds the keys behind them.
TEST(Plugin, TheWeakPluginsCollisionsAreFoundAndLocated) {
  const std::string library = native_path(WEAK_PLUGIN_PATH);
  constexpr size_t kLocated = 3;
  const ProcessResult search = run_until({kCollidePlugin, "--hash", library}, 24000, [](const std::string& out) {
    return first_collision_windows(out, kLocated).size() == kLocated;
  });
  const std::vector<CollisionWindow> located = first_collision_windows(search.out, kLocated);
  ASSERT_EQ(located.size(), kLocated) << "the weak hash collides within seconds";
  for (const auto& [counter, window] : located) {
    const ProcessResult r = run(kCollideKeys, {"--hash-library", library, counter, "--window", window});
    ASSERT_EQ(r.exit_status, 0u) << r.err;
    EXPECT_TRUE(r.out.find("\nmatch: key ") != std::string::npos ||
                r.out.find("\nzero fingerprint: key ") != std::string::npos)
        << "counter " << counter << ":\n" << r.out;
    // The path as a shell reads it back: a Windows path's backslashes in quotes.
    EXPECT_NE(r.out.find("check a key with: hash128 --hash-library " + shell_quoted(library) + " --key-bits LIST"),
              std::string::npos)
        << r.out;
  }
}

// The record file of a plug-in's search names the library as its log does,
// in its header; its records are those of the built-in searcher, in a slice
// and in the whole search.
TEST(PluginSampling, APluginsRecordFileNamesTheLibraryAndHoldsTheBuiltInSearchersRecords) {
  const std::filesystem::path dir = std::filesystem::path(PLUGIN_TEST_DIR) / "pairs";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string pairs = native_path(dir.string());
  const std::string library = native_path(SPOOKY_CHILDREN_PLUGIN_PATH);
  const struct {
    std::vector<std::string> slice_args;
    std::string file_suffix, slice_line;
  } rows[] = {{{"--slice", "1/3"}, ".slice-1-of-3.pairs", "slice 1/3 keys 253367 to 506732 of 760098"},
              {{}, ".pairs", "slice 0/1 keys 1 to 760098 of 760098"}};
  for (const auto& row : rows) {
    std::vector<std::string> args = row.slice_args;
    for (const char* a : {"--pairs-bits", "8", "--pairs"}) args.push_back(a);
    args.push_back(pairs);
    std::vector<std::string> plugin_args = args;
    plugin_args.insert(plugin_args.begin(), {"--hash", library});
    const ProcessResult plugin = run(kFinishingPluginSearch, plugin_args);
    ASSERT_EQ(plugin.exit_status, 0u) << plugin.err;
    const ProcessResult built_in = run(kFinishingSearch, args);
    ASSERT_EQ(built_in.exit_status, 0u) << built_in.err;

    const SampleFile from_plugin = read_sample_file((dir / ("collide_plugin" + row.file_suffix)).string());
    const SampleFile from_built_in = read_sample_file((dir / ("finishing_search" + row.file_suffix)).string());
    const std::vector<std::string> header = {"collide128 pairs 1", "searcher collide_plugin",
                                             plugin_line("spooky", SPOOKY_CHILDREN_PLUGIN_PATH, library),
                                             "key family: 5-byte keys with 1 to 5 bits set, 760098 keys",
                                             row.slice_line, "bits 8", "records"};
    EXPECT_EQ(from_plugin.header, header);
    EXPECT_EQ(split_lines(plugin.out).front(), header[2]) << "the log's own line";
    // The same records and marks; the workers' writes may interleave otherwise.
    const auto as_set = [](const SampleFile& f) {
      std::set<std::tuple<uint64_t, uint64_t, uint64_t>> set;
      for (const SampleRecord& r : f.records) set.insert({r.position, r.h1, r.h2});
      return set;
    };
    EXPECT_GT(from_plugin.records.size(), 900u) << row.file_suffix;
    EXPECT_EQ(as_set(from_plugin), as_set(from_built_in)) << row.file_suffix;
  }
}

}  // namespace
