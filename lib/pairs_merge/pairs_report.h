// The text report that collide_pairs prints: of one merge, or of the sum of
// all its buckets (the same text for both).
#pragma once

#include <string>

#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_verdict.h"

std::string format_pairs_report(const std::string& title, const PairsResult& result, const PairsJudgement& judgement);

// The verdict line's value: "like an ideal hash: ...", "FAIL: ..." or "no verdict: ...".
std::string pairs_verdict_text(const PairsResult& result, const PairsJudgement& judgement);
