// collide_pairs --json: the report of a merge (or of the sum of its buckets)
// as one JSON object, schema 1 (docs/json-schema.md): the searcher and hash,
// the verdict and its exit status, the keys covered, the sample, the full
// collisions with the pairs listed, every point of every curve with its
// bound, the correction for choosing among them, the headline, what ruling
// out twice the ideal rate takes, and the slices.
#pragma once

#include <string>
#include <string_view>

#include "lib/pairs_merge/pairs_set.h"
#include "lib/pairs_merge/pairs_verdict.h"

std::string pairs_json(const std::string& title, const PairsResult& result, const PairsJudgement& judgement);

// The first bytes of a file: of a JSON report of collide_pairs?
bool is_collide_pairs_json(std::string_view head);
