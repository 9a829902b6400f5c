// The plot is well-formed SVG with the series a reader expects, and its
// lines stay inside the plot whatever the counts.
#include "lib/log_report/svg_plot.h"

#include <gtest/gtest.h>
#include <sstream>

#include "testkit/logs/synthetic_log.h"

namespace {

// Minimal XML check: every tag closed in order, attributes quoted, no bare
// '<' or '&' in text. Returns "" or what is wrong.
std::string xml_fault(const std::string& xml) {
  std::vector<std::string> open;
  size_t at = 0;
  if (xml.rfind("<?xml", 0) == 0) at = xml.find("?>") + 2;
  while (at < xml.size()) {
    const size_t lt = xml.find('<', at);
    const std::string text = xml.substr(at, lt == std::string::npos ? std::string::npos : lt - at);
    for (size_t amp = text.find('&'); amp != std::string::npos; amp = text.find('&', amp + 1))
      if (text.find(';', amp) == std::string::npos) return "bare & in text";
    if (lt == std::string::npos) break;
    size_t gt = lt + 1;
    char quote = 0;
    for (; gt < xml.size() && (quote || xml[gt] != '>'); ++gt) {
      if (xml[gt] == '<' && !quote) return "< inside a tag";
      if (xml[gt] == '"' || xml[gt] == '\'') quote = quote == xml[gt] ? 0 : (quote ? quote : xml[gt]);
    }
    if (gt >= xml.size()) return "unclosed tag";
    std::string tag = xml.substr(lt + 1, gt - lt - 1);
    if (tag[0] == '/') {
      const std::string name = tag.substr(1);
      if (open.empty() || open.back() != name) return "</" + name + "> does not close " + (open.empty() ? "" : open.back());
      open.pop_back();
    } else if (tag.back() != '/') {
      open.push_back(tag.substr(0, tag.find_first_of(" \n")));
    }
    at = gt + 1;
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  return "";
}

// The value of attribute `name` of the element with id `id`, or "".
std::string attribute_of(const std::string& svg, const std::string& id, const std::string& name) {
  const size_t element = svg.find("id=\"" + id + "\"");
  if (element == std::string::npos) return "";
  const size_t start = svg.rfind('<', element), end = svg.find('>', element);
  const std::string tag = svg.substr(start, end - start);
  const size_t value = tag.find(" " + name + "=\"");
  if (value == std::string::npos) return "";
  const size_t from = value + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

std::vector<std::pair<double, double>> points_of(const std::string& list) {
  std::vector<std::pair<double, double>> out;
  std::istringstream in(list);
  std::string pair;
  while (in >> pair) out.emplace_back(std::stod(pair.substr(0, pair.find(','))), std::stod(pair.substr(pair.find(',') + 1)));
  return out;
}

std::string plot_of(const std::string& log, const std::string& title) {
  const ReadSearch search = read_search({log});
  return render_svg(title, search.summary, search.judgement);
}

TEST(SvgPlot, FailingRunHasEverySeries) {
  const std::string svg = plot_of(synthetic_log(uint64_t{1} << 36, {64, 4096, 1 << 20, 1 << 30}), "a <b> & 'c'");
  EXPECT_EQ(xml_fault(svg), "") << svg;
  EXPECT_NE(svg.find("<title>a &lt;b&gt; &amp; &apos;c&apos;</title>"), std::string::npos);
  for (const char* id : {"observed", "expected", "legend", "onset", "collisions"})
    EXPECT_NE(svg.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
  // The step line: four rises, each a corner pair, and the run to the end.
  const auto observed = points_of(attribute_of(svg, "observed", "points"));
  ASSERT_EQ(observed.size(), 1 + 2 * 3 + 1u);
  for (size_t i = 1; i < observed.size(); ++i) {
    EXPECT_GE(observed[i].first, observed[i - 1].first);
    EXPECT_LE(observed[i].second, observed[i - 1].second);  // counts only rise (up is smaller y)
  }
  EXPECT_NE(svg.find(">2<tspan dy=\"-7\" font-size=\"10\">36</tspan></text>"), std::string::npos);
}

TEST(SvgPlot, ZeroCollisionsAreSaidNotDrawn) {
  const std::string svg = plot_of(synthetic_log(uint64_t{1} << 30, {}), "t");
  EXPECT_EQ(xml_fault(svg), "");
  EXPECT_EQ(svg.find("id=\"observed\""), std::string::npos);
  EXPECT_NE(svg.find("collisions observed (none)"), std::string::npos);
  EXPECT_NE(svg.find("id=\"expected\""), std::string::npos);
}

TEST(SvgPlot, ManyCollisionsStayASmallInBoundsLine) {
  std::vector<uint64_t> counters;
  for (uint64_t i = 1; i <= 100000; ++i) counters.push_back(8 * i * 97);
  const std::string svg = plot_of(synthetic_log(uint64_t{1} << 30, counters), "t");
  EXPECT_EQ(xml_fault(svg), "");
  const auto observed = points_of(attribute_of(svg, "observed", "points"));
  EXPECT_LT(observed.size(), 2000u);  // merged to pixel columns
  EXPECT_EQ(svg.find("id=\"collisions\""), std::string::npos);  // too many to mark
  for (const auto& [x, y] : observed) {
    EXPECT_TRUE(x >= 0 && x <= 820 && y >= 0 && y <= 580) << x << "," << y;
  }
  for (const auto& [x, y] : points_of(attribute_of(svg, "band", "points")))
    EXPECT_TRUE(x >= 0 && x <= 820 && y >= 0 && y <= 580) << x << "," << y;
  // The top of the line is the final count; the y axis reaches past it.
  EXPECT_GT(observed.back().second, 56.0);
}

// The 99.9 % band is drawn, and listed in the legend, only where it has
// room: while even its upper edge is zero collisions it is empty.
TEST(SvgPlot, TheBandOnlyWhereItShows) {
  struct Case {
    uint64_t end;
    bool band;
  } cases[] = {{uint64_t{1} << 36, false}, {uint64_t{1} << 50, true}};
  for (const Case& c : cases) {
    const std::string svg = plot_of(synthetic_log(c.end, {}), "t");
    EXPECT_EQ(xml_fault(svg), "");
    EXPECT_EQ(svg.find("id=\"band\"") != std::string::npos, c.band) << c.end;
    EXPECT_EQ(svg.find("99.9 % band") != std::string::npos, c.band) << c.end;
    if (c.band) {
      for (const auto& [x, y] : points_of(attribute_of(svg, "band", "points")))
        EXPECT_TRUE(x >= 0 && x <= 820 && y >= 0 && y <= 580) << x << "," << y;
    }
  }
}

// Slices are drawn back to back: a collision of a later slice lies past
// the keys of the slices before it.
TEST(SvgPlot, SlicedSearch) {
  const uint64_t total = 760098;
  const ReadSearch search = read_search({synthetic_slice_log({"finishing_search", 0, 2, total, 380049, {8, 64}}),
                                         synthetic_slice_log({"finishing_search", 1, 2, total, 400000, {380056}})});
  const std::string svg = render_svg("t", search.summary, search.judgement);
  EXPECT_EQ(xml_fault(svg), "");
  EXPECT_NE(svg.find("keys hashed (the slices' keys back to back, in slice order)"), std::string::npos);
  const auto observed = points_of(attribute_of(svg, "observed", "points"));
  ASSERT_EQ(observed.size(), 1 + 2 * 2 + 1u);
  for (size_t i = 1; i < observed.size(); ++i) EXPECT_GE(observed[i].first, observed[i - 1].first);
}

}  // namespace
