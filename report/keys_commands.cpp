/*
 * Turns each logged collision into one collide_keys command line, log by log. The collisions are
 * counted first, so input without any yields just a note; a missing or unknown searcher name adds
 * a note ahead of the commands.
 */
#include "report/keys_commands.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kUnknownSearcher = "SEARCHER";

}  // namespace

std::string format_keys_commands(const std::vector<LogInput>& logs, const std::string& searcher) {
  size_t count = 0;
  for (const LogInput& log : logs) count += log.collisions.size();
  if (count == 0) return "note: no collision, so no collide_keys command to locate one\n";
  std::string out;
  if (searcher.empty())
    out += "note: the log does not say which searcher wrote it (name the log after the searcher, or give "
           "--title with its name); " + std::string(kUnknownSearcher) + " stands for it in the commands below\n";
  // The comparison is by content, through std::string. An unknown name is still used in the
  // commands after its note.
  if (!searcher.empty() && std::none_of(std::begin(kSearcherNames), std::end(kSearcherNames),
                                        [&](const char* shipped) { return searcher == shipped; }))
    out += "note: " + searcher + " is not one of the searchers collide_keys knows (collide_spooky, "
           "collide_spooky_xxh3, collide_aes)\n";
  out += "collide_keys commands that locate the collisions, in the order of the log" +
         std::string(logs.size() > 1 ? "s" : "") + ":\n";
  // With no searcher and a counter of 5, the line becomes "  collide_keys SEARCHER 5".
  const std::string name = searcher.empty() ? kUnknownSearcher : searcher;
  for (const LogInput& log : logs)
    for (const LoggedCollision& c : log.collisions)
      out += "  collide_keys " + name + " " + std::to_string(c.counter) + "\n";
  return out;
}
