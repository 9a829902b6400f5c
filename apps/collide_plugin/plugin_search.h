// A slice's search in collide_plugin (apps/collide_plugin/plugin_slice.cpp), apart from its
// main.cpp as the searchers' is; its exit status.
#pragma once

#include "lib/keys/key_position.h"

int run_plugin_slice(const SliceRange& slice);

// The whole search (slice null) or a slice with the sampled-pairs file
// (apps/collide_plugin/plugin_sampling.cpp); its exit status.
int run_plugin_sampling(const SliceRange* slice, struct SampleWriter& writer);

// The whole search (slice null) or a slice of the command line's family
// (g_run_time_family), with the sampled-pairs file when `writer` is not
// null (apps/collide_plugin/plugin_family.cpp); its exit status.
int run_plugin_family(const SliceRange* slice, struct SampleWriter* writer);
