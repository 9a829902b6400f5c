// The text report that collide_pairs prints: of one merge, or of the sum of
// all its buckets (the same text for both).
#pragma once

#include <string>
#include <vector>

#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_verdict.h"

std::string format_pairs_report(const std::string& title, const PairsResult& result, const PairsJudgement& judgement);

// The verdict line's value: "like an ideal hash: ...", "FAIL: ..." or "no
// verdict: ..."; a run too small to rule out twice the ideal rate at any
// point is "like an ideal hash so far; this run is too small ...", with the
// keys that would and the time they take at the run's speed.
std::string pairs_verdict_text(const PairsResult& result, const PairsJudgement& judgement);

// The headline's line: "bound (99 %)", or "interval (99 %)" for an excess
// (the least likely point's); and its value, the strongest statements the
// points support: the most ideal bits any shows, the tightest rate.
std::string pairs_bound_label(const PairsJudgement& judgement);
std::string pairs_bound_text(const PairsResult& result, const PairsJudgement& judgement);
// How the choice among the points is corrected for.
std::string correction_text(const PairsJudgement& judgement);
// The slices whose record files are complete, and those with none, as runs.
void pairs_slice_runs(const PairsResult& result, std::vector<SliceRun>& complete, std::vector<SliceRun>& missing);

// "h2's top 61 bits", "h1's low 40 bits", "the 108 bits outside the sampled ones".
std::string point_name(const PointRef& ref, int sample_bits);
