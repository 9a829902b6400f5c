// The plot that --svg writes: collisions observed against keys hashed on
// log-log axes, with an ideal hash's expectation and its 99.9 % band.
#pragma once

#include <string>

#include "report/searcher_log.h"
#include "report/verdict.h"

// Expects the state as judge_log left it (collision points sorted).
std::string render_svg(const std::string& title, const LogState& state, const Judgement& judgement);

// Text made safe for SVG character data and attribute values.
std::string xml_escape(const std::string& text);
