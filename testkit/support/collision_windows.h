// The first collision lines of a searcher's output, each with a collide_keys
// window that reaches the keys behind it, for tests that locate them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "testkit/support/subprocess.h"

struct CollisionWindow {
  std::string counter;  // the line's visit counter, as printed
  std::string window;   // a --window that covers the workers' drift at that line
};

// Workers drift apart, by millions of keys on a busy machine, and the earlier
// key in time may be any key hashed before the line. Those all lie below
// 2^(f+1) for the highest progress line 2^^f printed before it (each worker
// prints 2^^f before it hashes its key 2^f - t), so the window reaches that
// far on both sides. At most `most` lines, in the order printed.
inline std::vector<CollisionWindow> first_collision_windows(const std::string& out, size_t most) {
  static const std::regex collision("Keys being hashed ([0-9]+); Number of Collisions: [0-9]+ \\.\\.\\.");
  static const std::regex progress("count 2\\^\\^([0-9]+), covered .*");
  std::vector<CollisionWindow> found;
  int highest_power = 0;
  for (const std::string& line : split_lines(out)) {
    std::smatch m;
    if (std::regex_match(line, m, progress)) highest_power = std::max(highest_power, std::stoi(m[1]));
    else if (std::regex_match(line, m, collision) && found.size() < most)
      found.push_back({m[1], std::to_string(uint64_t{2} << highest_power)});
  }
  return found;
}
