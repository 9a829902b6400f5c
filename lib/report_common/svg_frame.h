// The frame that every plot of ours shares: the page, the plot area on it,
// the document's head, the grid lines with their labels, the border and the
// axis titles. What is drawn inside the area is each plot's own.
#pragma once

#include <string>
#include <string_view>

inline constexpr double kSvgWidth = 820, kSvgHeight = 580;
inline constexpr double kPlotLeft = 90, kPlotRight = 30, kPlotTop = 56, kPlotBottom = 86;
inline constexpr double kPlotWidth = kSvgWidth - kPlotLeft - kPlotRight;
inline constexpr double kPlotHeight = kSvgHeight - kPlotTop - kPlotBottom;
inline constexpr double kPlotBottomEdge = kPlotTop + kPlotHeight;

std::string svg_number(double value);  // "%.1f"
// The first bytes of a plot: the XML declaration and the <svg> tag, with
// `attributes` (" name=\"value\"...") added to it. A plot is known by them.
std::string svg_document_opening(std::string_view attributes);
// The opening, the <title>, the clip path "plot-area", the white page and
// the heading above the plot: `title` and `heading` are plain text.
std::string svg_frame_head(std::string_view attributes, const std::string& title, const std::string& heading);

// A vertical grid line at x across the plot, and below it `label` (markup;
// none when empty).
void add_x_grid_line(std::string& out, double x, std::string_view stroke, std::string_view label);
// A horizontal grid line at y across the plot, and when `labelled` left of
// it the label 2^exponent.
void add_y_grid_line(std::string& out, double y, std::string_view stroke, int exponent, bool labelled);
// The label 2^exponent as markup.
std::string power_of_two_label(int exponent);

// The border round the plot area, drawn over what is inside it.
void add_plot_border(std::string& out);
// The axes' titles (markup): below the plot, and up its left side.
void add_axis_titles(std::string& out, std::string_view x_title, std::string_view y_title);

// A legend's rows, drawn from (x, y): the ideal expectation's dashed line, the band.
void add_expected_legend_row(std::string& out, double x, double y, const std::string& label);
void add_band_legend_row(std::string& out, double x, double y);
