// Text in the plots and the status page of both reports: markup as entities,
// and whatever bytes come, a document that stays well-formed.
#include "lib/report_common/xml_escape.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "lib/report_common/svg_frame.h"
#include "testkit/support/xml_check.h"

namespace {

using namespace std::string_literals;

const std::string kHostile[] = {
    "<script>alert('x')</script> & \"quoted\"",
    "\xff\xfe invalid UTF-8 \xe9t\xe9",
    "controls \x01\x1b[2J\x07\x7f and a nul \0 inside"s,
    "C1 \xc2\x9b and a noncharacter \xef\xbf\xbf",
    "cut in a character \xe2\x82",
    "surrogate \xed\xa0\x80",
};

TEST(XmlEscape, MarkupAndBytesXmlMayNotHold) {
  EXPECT_EQ(xml_escape("<a href=\"x\">Tom & Jerry's</a>"),
            "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&apos;s&lt;/a&gt;");
  EXPECT_EQ(xml_escape("line\nnext\ttab\r\n"), "line\nnext\ttab\r\n");  // the page's text report keeps them
  EXPECT_EQ(xml_escape("\xc3\xa9t\xc3\xa9 \xe2\x82\xac"), "\xc3\xa9t\xc3\xa9 \xe2\x82\xac");
  EXPECT_EQ(xml_escape(kHostile[1]), "\\xff\\xfe invalid UTF-8 \\xe9t\\xe9");
  EXPECT_EQ(xml_escape(kHostile[2]), "controls \\x01\\x1b[2J\\x07\\x7f and a nul \\x00 inside");
  EXPECT_EQ(xml_escape(kHostile[3]), "C1 \\xc2\\x9b and a noncharacter \\xef\\xbf\\xbf");
  std::string appended = "kept: ";
  append_xml_escaped(appended, "<\xff>");
  EXPECT_EQ(appended, "kept: &lt;\\xff&gt;");
}

#ifdef __linux__
// The frame of both reports' plots, its title and heading each hostile
// text: well-formed for xmllint, every one of them.
TEST(XmlEscape, PlotFramesOfHostileTitlesAreWellFormed) {
  const std::string path = testing::TempDir() + "hostile_frame.svg";
  for (const std::string& title : kHostile) {
    std::string svg = svg_frame_head("", title, title + ": heading");
    add_expected_legend_row(svg, 10, 10, title);
    svg += "</svg>\n";
    std::ofstream(path, std::ios::binary) << svg;
    EXPECT_EQ(xml_errors(path), "") << xml_escape(title);
  }
  std::filesystem::remove(path);
}
#endif

}  // namespace
