#!/usr/bin/env bash
# The manual pages: every page renders without a warning (as groff and man,
# the way lintian reads them, see it), every installed command has a page,
# the searchers' page names every searcher of the registry, and the options
# each page lists are those the command's --help prints, no more and no fewer.
#   manual_pages_test.sh SOURCE_DIR BIN_DIR PROGRAM...
# PROGRAM... are the programs the build installs; the two commands
# (collide_slices, collide_slurm) are the source tree's scripts.
set -euo pipefail
source_dir=$1 bin_dir=$2
shift 2
programs=("$@")
pages=$source_dir/docs/man
source "$source_dir/tests/docs/manual_test_lib.sh"

# Every page renders without a word on standard error.
shopt -s nullglob
sources=("$pages"/*.1 "$pages"/*.3)
[ ${#sources[@]} -ge 10 ] || fail "only ${#sources[@]} manual pages in $pages"
for page in "${sources[@]}"; do
  groff -man -ww -z "$page" 2>"$scratch/groff" || fail "$page: groff ended with status $?"
  [ ! -s "$scratch/groff" ] || fail "$page: groff warns: $(cat "$scratch/groff")"
  if command -v man >/dev/null; then
    LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" >/dev/null 2>"$scratch/man" ||
      fail "$page: man -l ended with status $?"
    [ ! -s "$scratch/man" ] || fail "$page: man warns: $(cat "$scratch/man")"
  fi
  name=$(basename "$page")
  section=${name##*.}
  grep -qE "^\.TH ${name%.*} $section " <(tr '[:upper:]' '[:lower:]' <"$page" | sed 's/^\.th /.TH /') ||
    fail "$page: its .TH line does not name ${name%.*} in section $section"
done

# The registry's searchers share collide_spooky.1, which names each of them.
mapfile -t searchers < <(sed -n 's/^\([a-z][a-z0-9_]*\).*/collide_\1/p' "$source_dir/lib/hashes/hashes.txt")
[ ${#searchers[@]} -ge 4 ] || fail "no searchers in lib/hashes/hashes.txt"
name_line=$(awk '/^\.SH NAME/ { getline; print; exit }' "$pages/collide_spooky.1")
for s in "${searchers[@]}"; do
  [[ ", ${name_line%% \\-*}," == *", $s,"* ]] || fail "collide_spooky.1: its NAME line does not name $s: $name_line"
done
page_of() {
  local s
  for s in "${searchers[@]}"; do [ "$1" = "$s" ] && { echo "$pages/collide_spooky.1"; return; }; done
  echo "$pages/$1.1"
}

# Every command: its page, and the page's options against its --help.
check_options() {  # command name, page, --help text
  local name=$1 page=$2 help=$3 missing extra
  [ -n "$(help_options <<<"$help")" ] || { fail "$name: no options found in its --help: $help"; return; }
  missing=$(comm -23 <(help_options <<<"$help") <(page_options "$page") | tr '\n' ' ')
  extra=$(comm -13 <(help_options <<<"$help") <(page_options "$page") | tr '\n' ' ')
  [ -z "$missing" ] || fail "$name: $page lists no $missing(its --help does)"
  [ -z "$extra" ] || fail "$name: $page lists $extra, which its --help does not"
}
for p in "${programs[@]}"; do
  page=$(page_of "$p")
  [ -f "$page" ] || { fail "$p has no manual page ($page)"; continue; }
  if [ "$p" = timer ]; then
    # timer's command line is its child's: no options, and its page lists none.
    [ -z "$(page_options "$page")" ] || fail "timer.1 lists options: $(page_options "$page" | tr '\n' ' ')"
    continue
  fi
  check_options "$p" "$page" "$("$bin_dir/$p" --help)"
done
for command in collide_slices:run-slices.sh collide_slurm:slurm/submit.sh; do
  name=${command%%:*}
  page=$pages/$name.1
  [ -f "$page" ] || { fail "$name has no manual page ($page)"; continue; }
  check_options "$name" "$page" "$(COLLIDE128_BIN_DIR=$bin_dir bash "$source_dir/scripts/${command#*:}" --help)"
done

# The test's own reading: a page that lists an option its program lacks is
# found (a fault it must not miss).
sed 's/^\.B \\-\\-plan$/.B \\-\\-plan\n.TP\n.B \\-\\-no\\-such\\-option/' "$pages/collide_spooky.1" >"$scratch/extra.1"
[ "$(comm -13 <("$bin_dir/collide_spooky" --help | help_options) <(page_options "$scratch/extra.1"))" = --no-such-option ] ||
  fail "the test does not see an option that only the page lists"

finish "every manual page renders cleanly and lists its command's options"
