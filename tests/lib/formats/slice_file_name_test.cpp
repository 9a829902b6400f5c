// The slice that a log's or a record file's name gives, and the names that give none.
#include <gtest/gtest.h>

#include "lib/formats/slice_file_name.h"

namespace {

// A name counts only with the asked suffix, some text before ".slice-", and plain decimals k and n
// that fit 64 bits, with k below n. Directories are dropped at either kind of slash, so a slice in
// a directory's name gives nothing. The last ".slice-" is the one that splits:
// "my.slice-1-of-2.x.slice-4-of-9.log" is slice 4 of 9 of "my.slice-1-of-2.x".
TEST(SliceFileName, ReadsTheSliceOfEveryNameOfThatForm) {
  const struct {
    std::string path, suffix;
    bool slice;
    std::string searcher;
    uint64_t k, n;
  } cases[] = {
      {"collide_aes.slice-3-of-16.log", ".log", true, "collide_aes", 3, 16},
      {"runs/a.b/collide_plugin.slice-0-of-1.pairs", ".pairs", true, "collide_plugin", 0, 1},
      {"C:\\runs\\x.slice-2791840427095839-of-2791840427095840.pairs", ".pairs", true, "x",
       2791840427095839u, 2791840427095840u},
      {"my.slice-1-of-2.x.slice-4-of-9.log", ".log", true, "my.slice-1-of-2.x", 4, 9},
      {"collide_aes.slice-3-of-16.log", ".pairs", false, "", 0, 0},
      {"collide_aes.slice-16-of-16.log", ".log", false, "", 0, 0},
      {"collide_aes.slice-03-of-16.log", ".log", false, "", 0, 0},
      {"collide_aes.slice-3-of-16x.log", ".log", false, "", 0, 0},
      {"collide_aes.slice--of-16.log", ".log", false, "", 0, 0},
      {".slice-3-of-16.log", ".log", false, "", 0, 0},
      {"collide_aes.slice-3-of-18446744073709551616.log", ".log", false, "", 0, 0},
      {"dir.slice-3-of-16.log/collide_aes.log", ".log", false, "", 0, 0},
  };
  for (const auto& c : cases) {
    SliceFileName name;
    EXPECT_EQ(parse_slice_file_name(c.path, c.suffix, name), c.slice) << c.path;
    // After a refusal the contents of name are not checked, so callers should not rely on them.
    if (!c.slice) continue;
    EXPECT_EQ(name.searcher, c.searcher) << c.path;
    EXPECT_EQ(name.k, c.k) << c.path;
    EXPECT_EQ(name.n, c.n) << c.path;
  }
}

}  // namespace
