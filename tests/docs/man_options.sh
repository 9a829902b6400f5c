# shellcheck shell=bash
# What the tests read in a manual page and in a --help text, sourced by the
# manual pages' test and the completion's.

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
