// small_plugin_search LIBRARY: collide_plugin's whole search on the 40-bit
// keys of small_search (tests/core/small_search.cpp), so that the search on
// a plug-in runs to "all done" beside the built-in one.
#include <cstdio>
#include <string>

#include "core/driver.h"
#include "hashes/plugin_hash.h"
#include "platform/file_io.h"

namespace {
constexpr int kSmallKeyBits = 40;
struct SmallPlan : PluginPlan<kSmallKeyBits> {};
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: small_plugin_search LIBRARY\n");
    return 2;
  }
  std::string error;
  if (!load_plugin_hash(argv[1], &error)) {
    std::fprintf(stderr, "small_plugin_search: %s\n", error.c_str());
    return 2;
  }
  use_binary_stdout();  // the same bytes as collide_plugin's on both builds
  std::printf("%s\n", plugin_log_line().c_str());
  std::fflush(stdout);
  return run_search<SmallPlan>();
}
