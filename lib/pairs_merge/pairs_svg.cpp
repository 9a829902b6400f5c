#include "lib/pairs_merge/pairs_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "lib/report_common/poisson.h"
#include "lib/report_common/svg_frame.h"

namespace {

constexpr double kBandLow = 0.0005, kBandHigh = 0.9995;
// The y axis reaches this far below the least count shown, and no further
// than this below the top: an expectation of 2^-40 pairs says nothing more.
constexpr int kOctavesBelow = 3;
constexpr int kMaxOctaves = 48;
constexpr int kMaxTickLabels = 12;

struct Axes {
  int y_low, y_high;  // log2 of the counts at the bottom and top edges
};

double px(int bits) {
  return kPlotLeft + (bits - kCurveFirstBits) * kPlotWidth / (kCurveLastBits - kCurveFirstBits);
}
double py(const Axes& a, double log2_y) { return kPlotTop + (a.y_high - log2_y) / (a.y_high - a.y_low) * kPlotHeight; }
double bottom() { return kPlotBottomEdge; }
// A count on the y axis; zero (and anything below the axis) sits on the bottom edge.
double count_y(const Axes& a, double count) {
  return count <= 0 ? bottom() : std::clamp(py(a, std::log2(count)), kPlotTop, bottom());
}

std::string num(double v) { return svg_number(v); }

// The ideal expectation at b, the same for every curve.
double expected_at(const PairsJudgement& j, int i) { return j.curve[curve_index(Curve::h2_top)][i].expected; }

// How each curve's observed counts are drawn: a dot of its own shape and colour.
struct CurveStyle {
  Curve curve;
  const char* id;
  const char* colour;
  const char* shape;  // "circle", "square", "diamond"
  const char* legend;
};
constexpr CurveStyle kStyles[] = {
    {Curve::h2_top, "observed", "#c0392b", "circle", "h2's top b bits (hollow: none)"},
    {Curve::h2_low, "observed-h2-low", "#e69f00", "square", "h2's low b bits"},
    {Curve::h1_low, "observed-h1-low", "#009e73", "diamond", "h1's low b bits"},
};

Axes choose_axes(const PairsResult& r, const PairsJudgement& j) {
  double top = 1, least = 1;
  for (int i = 0; i < kCurvePoints; ++i) {
    for (Curve c : kCurves) {
      if (kCurveFirstBits + i > curve_last_bits(c, r.bits)) continue;
      const double observed = static_cast<double>(curve_counts(r.tally, c)[i]);
      top = std::max(top, observed);
      if (observed > 0) least = std::min(least, observed);
    }
    top = std::max(top, static_cast<double>(poisson_quantile(kBandHigh, expected_at(j, i))));
    if (expected_at(j, i) > 0) least = std::min(least, expected_at(j, i));
  }
  Axes a;
  a.y_high = static_cast<int>(std::ceil(std::log2(top))) + 1;
  a.y_low = std::max(static_cast<int>(std::floor(std::log2(least))) - kOctavesBelow, a.y_high - kMaxOctaves);
  a.y_low = std::min(a.y_low, -1);
  return a;
}

void add_ticks(std::string& out, const Axes& a) {
  out += "<g id=\"ticks\" font-size=\"13\" fill=\"#222\">\n";
  for (int b = kCurveFirstBits; b <= kCurveLastBits; b += 4) add_x_grid_line(out, px(b), "#ddd", std::to_string(b));
  const int step = std::max(1, (a.y_high - a.y_low + kMaxTickLabels - 1) / kMaxTickLabels);
  for (int k = a.y_low; k <= a.y_high; ++k)
    if (k % step == 0) add_y_grid_line(out, py(a, k), "#ddd", k, true);
  out += "</g>\n";
}

// The band as steps: at each b, the counts between its quantiles.
void add_band(std::string& out, const Axes& a, const PairsJudgement& j) {
  std::string upper, lower;
  const double half = (px(kCurveFirstBits + 1) - px(kCurveFirstBits)) / 2;
  for (int i = 0; i < kCurvePoints; ++i) {
    const double x = px(kCurveFirstBits + i);
    const double high = count_y(a, static_cast<double>(poisson_quantile(kBandHigh, expected_at(j, i))));
    upper += num(x - half) + "," + num(high) + " " + num(x + half) + "," + num(high) + " ";
  }
  for (int i = kCurvePoints; i-- > 0;) {
    const double x = px(kCurveFirstBits + i);
    const double low = count_y(a, static_cast<double>(poisson_quantile(kBandLow, expected_at(j, i))));
    lower += num(x + half) + "," + num(low) + " " + num(x - half) + "," + num(low) + " ";
  }
  out += "<polygon id=\"band\" clip-path=\"url(#plot-area)\" fill=\"#9ecae1\" fill-opacity=\"0.45\" stroke=\"none\" "
         "points=\"" + upper + lower + "\"/>\n";
}

void add_expected(std::string& out, const Axes& a, const PairsJudgement& j) {
  std::string points;
  for (int i = 0; i < kCurvePoints; ++i)
    if (expected_at(j, i) > 0)
      points += num(px(kCurveFirstBits + i)) + "," + num(py(a, std::log2(expected_at(j, i)))) + " ";
  out += "<polyline id=\"expected\" clip-path=\"url(#plot-area)\" fill=\"none\" stroke=\"#1f5fa8\" "
         "stroke-width=\"2\" stroke-dasharray=\"8 5\" points=\"" + points + "\"/>\n";
}

// A mark of the curve's shape centred at (x, y).
std::string mark(const CurveStyle& style, double x, double y, bool filled) {
  const std::string fill = filled ? style.colour : "white";
  if (std::string_view(style.shape) == "circle")
    return "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.5\" fill=\"" + fill + "\"/>";
  if (std::string_view(style.shape) == "square")
    return "<rect x=\"" + num(x - 3) + "\" y=\"" + num(y - 3) + "\" width=\"6\" height=\"6\" fill=\"" + fill + "\"/>";
  return "<polygon points=\"" + num(x) + "," + num(y - 4) + " " + num(x + 4) + "," + num(y) + " " + num(x) + "," +
         num(y + 4) + " " + num(x - 4) + "," + num(y) + "\" fill=\"" + fill + "\"/>";
}

// A filled mark per b; a count of 0 is a hollow one on the bottom edge.
void add_observed(std::string& out, const Axes& a, const PairsResult& r, const CurveStyle& style) {
  out += "<g id=\"" + std::string(style.id) + "\" stroke=\"" + style.colour + "\" stroke-width=\"1.5\">\n";
  for (int b = kCurveFirstBits; b <= curve_last_bits(style.curve, r.bits); ++b) {
    const uint64_t count = curve_counts(r.tally, style.curve)[b - kCurveFirstBits];
    out += mark(style, px(b), count_y(a, static_cast<double>(count)), count != 0) + "\n";
  }
  out += "</g>\n";
}

void add_legend(std::string& out) {
  // Bottom left: the observed counts lie high on the left and the expectation
  // falls to the right, so only the band is under it there.
  const double x = kPlotLeft + 14, y = bottom() - 118;
  out += "<g id=\"legend\" font-size=\"13\" fill=\"#222\">\n<rect x=\"" + num(x) + "\" y=\"" + num(y) +
         "\" width=\"316\" height=\"104\" fill=\"white\" fill-opacity=\"0.9\" stroke=\"#bbb\"/>\n";
  double row = y + 18;
  for (const CurveStyle& style : kStyles) {
    out += "<g stroke=\"" + std::string(style.colour) + "\" stroke-width=\"1.5\">" + mark(style, x + 25, row, true) +
           "</g><text x=\"" + num(x + 50) + "\" y=\"" + num(row + 4) + "\">pairs agreeing in " + style.legend +
           "</text>\n";
    row += 18;
  }
  add_expected_legend_row(out, x, row + 4, "ideal hash: M (M - 1) / 2^(b+1)");
  add_band_legend_row(out, x, row + 19);
  out += "</g>\n";
}

// The fixed first bytes of every plot, by which a plot of ours is known.
constexpr std::string_view kOpeningAttributes = " class=\"birthday-curve\"";

}  // namespace

bool is_pairs_svg(std::string_view head) { return head.starts_with(svg_document_opening(kOpeningAttributes)); }

std::string render_pairs_svg(const std::string& title, const PairsResult& r, const PairsJudgement& j) {
  const Axes a = choose_axes(r, j);
  std::string out = svg_frame_head(kOpeningAttributes, title, title + ": birthday curve");
  add_ticks(out, a);
  add_band(out, a, j);
  add_expected(out, a, j);
  for (const CurveStyle& style : kStyles) add_observed(out, a, r, style);
  add_plot_border(out);
  add_legend(out);
  add_axis_titles(out, "b: the bits that agree", "pairs of the " + std::to_string(j.merged) + " records");
  out += "</svg>\n";
  return out;
}
