// A slice's search in collide_plugin (core/plugin_slice.cpp), apart from its
// main.cpp as the searchers' is; its exit status.
#pragma once

#include "core/key_position.h"

int run_plugin_slice(const SliceRange& slice);

// The whole search (slice null) or a slice with the sampled-pairs file
// (core/plugin_pairs.cpp); its exit status.
int run_plugin_pairs(const SliceRange* slice, struct PairsWriter& writer);
