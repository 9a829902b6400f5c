// What xmllint (libxml2-utils) finds wrong with a plot or a page of ours, for
// the tests that feed hostile bytes to the reports. Linux only: xmllint is
// run from /usr/bin, where Debian installs it (scripts/install-deps.sh).
#pragma once

#include <string>
#include <string_view>

#include "testkit/support/subprocess.h"

inline constexpr char kXmllintPath[] = "/usr/bin/xmllint";

// "" when the file is well-formed XML (an SVG must be), else xmllint's words.
inline std::string xml_errors(const std::string& path) {
  const ProcessResult r = run_program({kXmllintPath, "--noout", path});
  if (!r.started) return "xmllint did not start: " + r.err;
  return r.exit_status == 0 && r.err.empty() ? "" : r.err;
}

// The same for the status page, which is HTML5: libxml2's HTML parser knows
// HTML 4 only and calls each of the page's HTML5 and SVG elements "invalid",
// so those complaints are passed over. Anything else (bytes that are not
// UTF-8, an entity cut short, an element the page does not write) is kept,
// with the two lines that show where.
inline std::string html_errors(const std::string& path) {
  constexpr std::string_view kPageElements[] = {"main", "section", "svg",  "defs",    "clippath", "g",     "rect",
                                                "line", "text",    "tspan", "polygon", "polyline", "circle"};
  const ProcessResult r = run_program({kXmllintPath, "--html", "--noout", path});
  if (!r.started) return "xmllint did not start: " + r.err;
  std::string errors;
  const std::vector<std::string> lines = split_lines(r.err);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" error : ") == std::string::npos) continue;
    bool known = false;
    for (std::string_view element : kPageElements)
      known = known || lines[i].ends_with("Tag " + std::string(element) + " invalid");
    if (known) continue;
    for (size_t j = i; j < lines.size() && j < i + 3; ++j) errors += lines[j] + "\n";
  }
  return errors;
}
