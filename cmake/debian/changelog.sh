#!/usr/bin/env bash
# Prints the Debian changelog of the package, made from CHANGELOG.md:
#   changelog.sh CHANGELOG_MD PACKAGE VERSION MAINTAINER
# One entry for each numbered section "## X.Y.Z - YYYY-MM-DD", newest first;
# "Unreleased" is left out, since no version holds it yet. A section's
# paragraphs (before its first "### Heading") become top-level items, each
# heading an item of its own with the section's "- " items below it, every
# line wrapped to fit Debian's 80 columns. The package's VERSION must be the
# newest section, the versions must fall and the dates must not rise: a
# version set without its section, or a section out of order, fails here,
# with its line, and nothing is printed.
set -euo pipefail

if (($# != 4)); then
  echo "usage: changelog.sh CHANGELOG_MD PACKAGE VERSION MAINTAINER" >&2
  exit 64
fi
changelog=$1
package=$2
version=$3
maintainer=$4

# The entries are printed only once the whole file has been read: a failure
# prints nothing but its reason.
out=$(awk -v package="$package" -v version="$version" -v maintainer="$maintainer" '
  function fail(message) {
    printf "%s:%d: %s\n", FILENAME, FNR, message > "/dev/stderr"
    failed = 1
    exit 1
  }
  # Greedy wrap of text after prefix, later lines after indent.
  function wrap(text, prefix, indent,    words, n, i, line, result) {
    n = split(text, words, " ")
    line = prefix
    result = ""
    for (i = 1; i <= n; i++) {
      if (line != prefix && line != indent && length(line) + 1 + length(words[i]) > kWidth) {
        result = result line "\n"
        line = indent
      }
      line = (line == prefix || line == indent) ? line words[i] : line " " words[i]
    }
    return result line "\n"
  }
  function flush_text() {
    if (text == "") return
    gsub(/`/, "", text)
    body = body (kind == "item" ? wrap(text, "    - ", "      ") : wrap(text, "  * ", "    "))
    text = ""
  }
  function rfc2822(day,    command, result) {
    command = "date -u -R -d \"" day " 00:00:00\""
    if ((command | getline result) <= 0) fail("not a date: " day)
    close(command)
    return result
  }
  function older(a, b,    status) {  # a < b in dpkg order
    status = system("dpkg --compare-versions \"" a "\" lt \"" b "\"")
    return status == 0
  }
  function flush_entry() {
    flush_text()
    if (entry_version == "") return
    if (body == "") fail("section " entry_version " has nothing in it")
    entries = entries (entries == "" ? "" : "\n") \
      package " (" entry_version ") unstable; urgency=medium\n\n" body "\n -- " maintainer "  " entry_stamp "\n"
    entry_version = ""
    body = ""
  }
  BEGIN { kWidth = 78 }
  /^## / {
    flush_entry()
    if ($0 == "## Unreleased") { numbered = 0; next }
    if (!match($0, /^## [0-9]+\.[0-9]+\.[0-9]+ - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$/))
      fail("a section heading is \"## Unreleased\" or \"## X.Y.Z - YYYY-MM-DD\": " $0)
    entry_version = $2
    entry_date = $4
    entry_stamp = rfc2822(entry_date)
    if (last_version == "" && entry_version != version)
      fail("the newest section is " entry_version ", not the version " version " being packaged")
    if (last_version != "" && !older(entry_version, last_version))
      fail("section " entry_version " follows " last_version ": newest first")
    if (last_date != "" && entry_date > last_date)
      fail("section " entry_version " (" entry_date ") is dated after " last_version " (" last_date ")")
    last_version = entry_version
    last_date = entry_date
    numbered = 1
    headed = 0
    next
  }
  !numbered { next }
  /^### / {
    flush_text()
    body = body "  * " substr($0, 5) ":\n"
    headed = 1
    next
  }
  /^- / {
    flush_text()
    if (!headed) fail("an item before the section'\''s first \"### Heading\"")
    kind = "item"
    text = substr($0, 3)
    next
  }
  /^  [^ ]/ {
    if (kind != "item" || text == "") fail("an indented line that continues no item")
    text = text " " substr($0, 3)
    next
  }
  /^$/ { flush_text(); next }
  /^[#[:space:]]/ { fail("not a heading, an item or a paragraph of a section: " $0) }
  {
    if (headed) fail("a paragraph after the section'\''s first \"### Heading\"")
    if (text != "" && kind != "paragraph") flush_text()
    kind = "paragraph"
    text = text == "" ? $0 : text " " $0
  }
  END {
    if (failed) exit 1
    flush_entry()
    if (failed) exit 1
    if (last_version == "") fail("no section \"## " version " - YYYY-MM-DD\"")
    printf "%s", entries
  }' "$changelog")
printf '%s\n' "$out"
