#include "lib/log_report/keys_commands.h"

#include <algorithm>
#include <iterator>

#include "lib/cli/printable_text.h"
#include "lib/cli/shell_quote.h"
#include "lib/keys/family_options.h"
#include "lib/locate/locate_program.h"

namespace {

constexpr const char* kUnknownSearcher = "SEARCHER";

// The window that reaches every key the log allows as the earlier key: as
// far ahead as any worker can have hashed, and the default reach back from
// the worker furthest behind. 0 when the drift is within the 2^30 keys that
// collide_keys' default allows for it (on either side: 2^34 - 2^30 keys back
// still miss the earlier key with odds of about e^-60).
uint64_t drift_window(const LoggedCollision& c) {
  const uint64_t first_candidate = c.counter - (kThreadCount - 1);
  const uint64_t ahead = c.highest_reach > c.counter ? c.highest_reach - c.counter : 0;
  const uint64_t behind = c.lowest_reach < first_candidate ? first_candidate - c.lowest_reach : 0;
  if (ahead <= kDefaultKeysAfter && behind <= kDefaultKeysAfter) return 0;
  return std::max(ahead, kDefaultKeysBefore + behind);
}

}  // namespace

std::string format_keys_commands(const std::vector<LogInput>& logs, const std::string& searcher) {
  size_t count = 0;
  for (const LogInput& log : logs) count += log.collisions.size();
  if (count == 0) return "note: no collision, so no collide_keys command to locate one\n";
  std::string out;
  if (searcher.empty())
    out += "note: the log does not say which searcher wrote it (name the log after the searcher, or give "
           "--title with its name); " + std::string(kUnknownSearcher) + " stands for it in the commands below\n";
  const LogInput& front = logs.front();
  if (!front.plugin && !searcher.empty() && std::none_of(std::begin(kSearcherNames), std::end(kSearcherNames),
                                                          [&](const char* builtin) { return searcher == builtin; })) {
    std::string known;
    for (const char* builtin : kRegisteredSearcherNames) known += (known.empty() ? "" : ", ") + std::string(builtin);
    out += "note: " + printable_text(searcher) + " is not one of the searchers collide_keys knows (" + known + ")\n";
  }
  out += std::string(count == 1 ? "the collide_keys command that locates the collision"
                                 : "collide_keys commands that locate the collisions, in the order of the log") +
         (count > 1 && logs.size() > 1 ? "s" : "") + ":\n";
  // collide_keys takes a plug-in's library, not collide_plugin's name.
  const std::string name = front.plugin ? "--hash-library " + shell_quoted(front.plugin->path)
                           : searcher.empty() ? kUnknownSearcher
                                              : shell_quoted(searcher);
  for (const LogInput& log : logs)
    for (const LoggedCollision& c : log.collisions) {
      const std::string command = "collide_keys " + name + " " + std::to_string(c.counter) +
                                  (front.has_family ? family_options_text(front.family) : "");
      out += "  " + command + "\n";
      if (const uint64_t window = drift_window(c); window != 0)
        out += "    if that finds nothing (status 4): " + command + " --window " + std::to_string(window) +
               " (the workers stood between keys " + std::to_string(c.lowest_reach) + " and " +
               std::to_string(c.highest_reach) + " when the line was printed)\n";
    }
  return out;
}
