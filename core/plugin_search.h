// A slice's search in collide_plugin (core/plugin_slice.cpp), apart from its
// main.cpp as the searchers' is; its exit status.
#pragma once

#include "core/key_position.h"

int run_plugin_slice(const SliceRange& slice);
