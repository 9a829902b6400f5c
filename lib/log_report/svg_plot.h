// The plot that --svg writes: collisions observed against keys hashed on
// log-log axes, with an ideal hash's expectation and its 99.9 % band.
#pragma once

#include <string>
#include <string_view>

#include "lib/log_report/merged_search.h"
#include "lib/log_report/verdict.h"

// A sliced search is drawn with the slices' keys back to back in slice order.
std::string render_svg(const std::string& title, const SearchSummary& summary, const Judgement& judgement);

// The first bytes of a file: those of a plot that render_svg wrote?
bool is_collide_report_svg(std::string_view head);
