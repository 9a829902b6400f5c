// collide_report --keys: for each collision of the logs, the collide_keys
// command that finds its two keys.
#pragma once

#include <string>
#include <vector>

#include "lib/log_report/merged_search.h"

// `searcher` is the name collide_keys is to be given, or "" when the logs do
// not say which searcher wrote them; the commands then say so instead.
std::string format_keys_commands(const std::vector<LogInput>& logs, const std::string& searcher);
