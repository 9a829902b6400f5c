/*
 * Builds the shared parts of a plot as SVG text: the head comes back as a new string, and the add_
 * functions append to the caller's. SVG paints in document order, so the order of the calls
 * decides what covers what. The title, the heading and the expected row's label are escaped here,
 * while attributes, strokes, grid labels and axis titles go in as they are and must already be
 * valid markup. The root svg element is left open for the caller to close.
 */
#include "lib/report_common/svg_frame.h"

#include <cstdio>

#include "lib/report_common/xml_escape.h"

std::string svg_number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

std::string svg_document_opening(std::string_view attributes) {
  const auto num = svg_number;
  // The attributes follow a closing quote directly, so a non-empty value must begin with a space.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
         num(kSvgWidth) + "\" height=\"" + num(kSvgHeight) + "\" viewBox=\"0 0 " + num(kSvgWidth) + " " +
         num(kSvgHeight) + "\" font-family=\"DejaVu Sans, Arial, sans-serif\"" + std::string(attributes) + ">\n";
}

std::string svg_frame_head(std::string_view attributes, const std::string& title, const std::string& heading) {
  const auto num = svg_number;
  std::string out = svg_document_opening(attributes);
  out += "<title>" + xml_escape(title) + "</title>\n";
  // This only defines the clip region, from (90, 56) and 700 by 438 in size; it cuts off nothing
  // but elements that refer to plot-area.
  out += "<defs><clipPath id=\"plot-area\"><rect x=\"" + num(kPlotLeft) + "\" y=\"" + num(kPlotTop) + "\" width=\"" +
         num(kPlotWidth) + "\" height=\"" + num(kPlotHeight) + "\"/></clipPath></defs>\n";
  out += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  out += "<text x=\"" + num(kSvgWidth / 2) + "\" y=\"32\" text-anchor=\"middle\" font-size=\"18\" font-weight=\"bold\">" +
         xml_escape(heading) + "</text>\n";
  return out;
}

void add_x_grid_line(std::string& out, double x, std::string_view stroke, std::string_view label) {
  const auto num = svg_number;
  out += "<line x1=\"" + num(x) + "\" y1=\"" + num(kPlotTop) + "\" x2=\"" + num(x) + "\" y2=\"" +
         num(kPlotBottomEdge) + "\" stroke=\"" + std::string(stroke) + "\"/>\n";
  if (!label.empty())
    out += "<text x=\"" + num(x) + "\" y=\"" + num(kPlotBottomEdge + 22) + "\" text-anchor=\"middle\">" +
           std::string(label) + "</text>\n";
}

std::string power_of_two_label(int exponent) {
  // The raised position lasts to the end of the text element, so text placed after this label
  // would sit high too.
  return "2<tspan dy=\"-7\" font-size=\"10\">" + std::to_string(exponent) + "</tspan>";
}

void add_y_grid_line(std::string& out, double y, std::string_view stroke, int exponent, bool labelled) {
  const auto num = svg_number;
  out += "<line x1=\"" + num(kPlotLeft) + "\" y1=\"" + num(y) + "\" x2=\"" + num(kPlotLeft + kPlotWidth) + "\" y2=\"" +
         num(y) + "\" stroke=\"" + std::string(stroke) + "\"/>\n";
  if (labelled)
    out += "<text x=\"" + num(kPlotLeft - 10) + "\" y=\"" + num(y + 5) + "\" text-anchor=\"end\">" +
           power_of_two_label(exponent) + "</text>\n";
}

void add_plot_border(std::string& out) {
  const auto num = svg_number;
  out += "<rect x=\"" + num(kPlotLeft) + "\" y=\"" + num(kPlotTop) + "\" width=\"" + num(kPlotWidth) + "\" height=\"" +
         num(kPlotHeight) + "\" fill=\"none\" stroke=\"#444\"/>\n";
}

void add_axis_titles(std::string& out, std::string_view x_title, std::string_view y_title) {
  const auto num = svg_number;
  out += "<text x=\"" + num(kPlotLeft + kPlotWidth / 2) + "\" y=\"" + num(kPlotBottomEdge + 50) +
         "\" text-anchor=\"middle\" font-size=\"14\">" + std::string(x_title) + "</text>\n";
  // Transforms apply from the right: the text is turned about its own origin, then moved to (24,
  // 275), half-way down the plot. Swapped, the move would follow the turned axes.
  out += "<text transform=\"translate(24 " + num(kPlotTop + kPlotHeight / 2) + ") rotate(-90)\" text-anchor=\"middle\" "
         "font-size=\"14\">" + std::string(y_title) + "</text>\n";
}

void add_expected_legend_row(std::string& out, double x, double y, const std::string& label) {
  const auto num = svg_number;
  out += "<line x1=\"" + num(x + 10) + "\" y1=\"" + num(y) + "\" x2=\"" + num(x + 40) + "\" y2=\"" + num(y) +
         "\" stroke=\"#1f5fa8\" stroke-width=\"2\" stroke-dasharray=\"8 5\"/><text x=\"" + num(x + 50) + "\" y=\"" +
         num(y + 4) + "\">" + xml_escape(label) + "</text>\n";
}

void add_band_legend_row(std::string& out, double x, double y) {
  const auto num = svg_number;
  // Here y is the top of the 12-high box, where the expected row takes it as the height of its
  // line.
  out += "<rect x=\"" + num(x + 10) + "\" y=\"" + num(y) + "\" width=\"30\" height=\"12\" fill=\"#9ecae1\" "
         "fill-opacity=\"0.45\"/><text x=\"" + num(x + 50) + "\" y=\"" + num(y + 11) +
         "\">ideal hash: 99.9 % band</text>\n";
}
