// The text report that collide_report prints.
#pragma once

#include <string>

#include "report/searcher_log.h"
#include "report/verdict.h"

std::string format_report(const std::string& title, const std::string& source, const LogState& state,
                          const Judgement& judgement);
