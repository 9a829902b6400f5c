#include "report/keys_commands.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr const char* kUnknownSearcher = "SEARCHER";

}  // namespace

std::string format_keys_commands(const std::vector<LogInput>& logs, const std::string& searcher) {
  size_t count = 0;
  for (const LogInput& log : logs) count += log.state.collisions.size();
  if (count == 0) return "collide_keys: no collision to locate\n";
  std::string out;
  if (searcher.empty())
    out += "collide_keys: the log does not say which searcher wrote it (name the log after the searcher, or give "
           "--title with its name); " + std::string(kUnknownSearcher) + " stands for it below\n";
  out += "collide_keys commands that locate the collisions, in the order of the log" +
         std::string(logs.size() > 1 ? "s" : "") + ":\n";
  const LogState& front = logs.front().state;
  // collide_keys takes a plug-in's library, not collide_plugin's name.
  const std::string name = front.has_plugin ? "--hash-library " + front.plugin.path
                           : searcher.empty() ? kUnknownSearcher
                                              : searcher;
  if (!front.has_plugin && !searcher.empty() && std::none_of(std::begin(kSearcherNames), std::end(kSearcherNames),
                                        [&](const char* shipped) { return searcher == shipped; })) {
    std::string known;
    for (const char* shipped : kRegisteredSearcherNames) known += (known.empty() ? "" : ", ") + std::string(shipped);
    out += "collide_keys: " + searcher + " is not one of the searchers collide_keys knows (" + known + ")\n";
  }
  for (const LogInput& log : logs)
    for (const LoggedCollision& c : log.state.collisions)
      out += "  collide_keys " + name + " " + std::to_string(c.counter) + "\n";
  return out;
}
