// The plot that collide_pairs --svg writes: the birthday curve, pairs
// observed against an ideal hash's expectation for b = 24..64, with the
// 99.9 % band, on a log scale.
#pragma once

#include <string>
#include <string_view>

#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_verdict.h"

std::string render_pairs_svg(const std::string& title, const PairsResult& result, const PairsJudgement& judgement);

// The first bytes of a file: those of a plot that render_pairs_svg wrote?
bool is_pairs_svg(std::string_view head);
