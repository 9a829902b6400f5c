// The plot that --svg writes: collisions observed against keys hashed on
// log-log axes, with an ideal hash's expectation and its 99.9 % band.
#pragma once

#include <string>
#include <string_view>

#include "report/merged_search.h"
#include "report/verdict.h"

// A sliced search is drawn with the slices' keys back to back in slice order.
std::string render_svg(const std::string& title, const SearchSummary& summary, const Judgement& judgement);

// The first bytes of a file: those of a plot that render_svg wrote?
bool is_collide_report_svg(std::string_view head);

// Text made safe for SVG character data and attribute values.
std::string xml_escape(const std::string& text);
// The same, appended to `out` (no copy of a long text).
void append_xml_escaped(std::string& out, std::string_view text);

// Pieces that every plot of ours shares.
std::string svg_number(double value);  // "%.1f"
// The first bytes of a plot: the XML declaration and the <svg> tag, with
// `attributes` (" name=\"value\"...") added to it.
std::string svg_document_opening(double width, double height, std::string_view attributes);
// A legend's rows, drawn from (x, y): the ideal expectation's dashed line, the band.
void add_expected_legend_row(std::string& out, double x, double y, const std::string& label);
void add_band_legend_row(std::string& out, double x, double y);
