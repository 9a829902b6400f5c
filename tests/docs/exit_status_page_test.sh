#!/usr/bin/env bash
# docs/reference/exit-status.md against lib/cli/exit_status.h, the one table
# of exit statuses: every status of the header is a row of the page's first
# table under its name and value, and every row with a name is one of the
# header's, with the same value.
#   exit_status_page_test.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
header=$source_dir/lib/cli/exit_status.h
page=$source_dir/docs/reference/exit-status.md

# "NAME VALUE" from the header's lines `inline constexpr int NAME = VALUE;`.
header_statuses() { sed -n 's/^inline constexpr int \(k[A-Za-z]*\) = \([0-9]*\);$/\1 \2/p' "$1" | sort; }
# "NAME VALUE" from the page's first table: | VALUE | `NAME` | ...
page_statuses() {
  awk -F'|' '
    /^\|/ { inside = 1 }
    inside && !/^\|/ { exit }
    inside {
      value = $2; name = $3
      gsub(/[ `]/, "", value); gsub(/[ `]/, "", name)
      if (name ~ /^k[A-Za-z]+$/) print name, value
    }' "$1" | sort
}

compare() {  # header, page: the differences, or nothing
  diff <(header_statuses "$1") <(page_statuses "$2") || true
}

# The comparison sees a status missing from the page and a changed value.
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT
grep -v 'kExitNotFound' "$page" >"$scratch/missing.md"
sed 's/^| 75 | `kExitSliceLeftAlone`/| 76 | `kExitSliceLeftAlone`/' "$page" >"$scratch/changed.md"
for fixture in missing changed; do
  [ -n "$(compare "$header" "$scratch/$fixture.md")" ] || { echo "FAIL: a $fixture status passes the comparison" >&2; exit 1; }
done

[ "$(header_statuses "$header" | wc -l)" -ge 8 ] || { echo "FAIL: no statuses read from $header" >&2; exit 1; }
differences=$(compare "$header" "$page")
[ -z "$differences" ] || {
  echo "FAIL: $page and $header differ (< header, > page):" >&2
  echo "$differences" >&2
  exit 1
}
echo "the page lists every status of the header, and no other"
