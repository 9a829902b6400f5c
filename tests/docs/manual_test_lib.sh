# shellcheck shell=bash
# What the manual pages' test and the completion's share, sourced by each
# after it has read its arguments: a scratch folder removed at exit, failures
# counted as they come, and what they read in a manual page and a --help text.

scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Ends the test: with status 1 after any failure, else with its line.
finish() {
  [ $failures -eq 0 ] || { echo "$failures failures" >&2; exit 1; }
  echo "$1"
}

# The long options a manual page's OPTIONS section lists, one a line, sorted:
# the first \-\-name of the line after each .TP, up to the next section.
page_options() {
  awk '
    /^\.SH / { inside = ($0 == ".SH OPTIONS"); next }
    inside && /^\.TP/ { tagged = 1; next }
    inside && tagged {
      tagged = 0
      if (match($0, /\\-\\-[a-z0-9]([a-z0-9]|\\-)*/)) {
        option = substr($0, RSTART, RLENGTH)
        gsub(/\\-/, "-", option)
        print option
      }
    }' "$1" | sort -u
}

# The long options a --help text (on standard input) lists, one a line,
# sorted: each line of its option list starts, after an indent of a few
# blanks, with the option ("  --svg FILE ...", "  -h, --help ..."), or with
# several, each with its value ("  --key-bytes L, --max-bits S"); options
# named inside a description, further in, are not its own.
help_options() {
  awk '
    !/^[[:space:]]+(-[a-zA-Z], )?--/ { next }
    match($0, /^[[:space:]]*/) && RLENGTH > 6 { next }
    {
      line = substr($0, RLENGTH + 1)
      sub(/^-[a-zA-Z], /, "", line)
      while (match(line, /^--[a-z0-9][a-z0-9-]*/)) {
        print substr(line, 1, RLENGTH)
        line = substr(line, RLENGTH + 1)
        sub(/^[ =][A-Z][A-Z\/_]*/, "", line)
        if (line !~ /^, --/) break
        line = substr(line, 3)
      }
    }' | sort -u
}
