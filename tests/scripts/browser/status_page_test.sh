#!/usr/bin/env bash
# The status page in headless Chromium, over real sliced runs of finishing_search:
# the page run-slices.sh writes while a slice still runs and the one at the
# end; a set with a slice cut short, one missing and two failed to start (one
# could not allocate its table, one hashed nothing); a search in 20,000
# slices, whose map groups two slices to a cell, and one where no cell is all
# complete, whose few complete slices must still be seen; and a plug-in's run
# with --pairs, named by its hash, whose sample fails while its table does
# not, both verdicts side by side.
#   status_page_test.sh SCRIPTS_DIR FINISHING_SEARCH COLLIDE_REPORT CHECK_PAGE OUT_DIR FINISHING_PLUGIN_SEARCH NARROW_H2_PLUGIN
# The screenshots are left in OUT_DIR.
set -euo pipefail
scripts=$1
finishing_search=$2
collide_report=$3
check_page=$4
out_dir=$5
plugin_search=$6
narrow_plugin=$7

chromium=$(command -v chromium) || { echo "FAIL: no chromium on PATH (scripts/install-deps.sh installs it)" >&2; exit 1; }
command -v node >/dev/null || { echo "FAIL: no node on PATH (scripts/install-deps.sh installs nodejs)" >&2; exit 1; }

scratch=$(mktemp -d)
run_pid=
cleanup() {
  [[ -z $run_pid ]] || kill -TERM "$run_pid" 2>/dev/null || true
  rm -rf -- "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# check PAGE NAME CELLS COMPLETE CUT MISSING FAILED OUTCOME RUNNING [MORE]
# MORE: further fields of check_page.mjs's EXPECT, as JSON ("title": ...).
check() {
  printf '{"cells": %s, "slices": {"complete": %s, "cut": %s, "missing": %s, "failed": %s}, "outcome": "%s", "running": %s%s}\n' \
    "$3" "$4" "$5" "$6" "$7" "$8" "$9" "${10:+, ${10}}" >"$scratch/$2.json"
  echo "--- $2"
  node "$check_page" "$chromium" "$1" "$scratch/$2.json" "$out_dir/status-$2" || fail "the $2 page"
}

# Waits for a condition, never for a fixed time; gives up only on a hang.
wait_until() {
  local what=$1 tries
  shift
  for ((tries = 0; tries < 1200; tries++)); do
    "$@" && return 0
    sleep 0.1
  done
  fail "waited two minutes for $what"
}

# --- run-slices.sh, with slice 0 held after its first line until $go exists,
# and slice 1 started only once that line is in slice 0's log: the page
# written as slice 1 ends shows slice 0 running, 2 to 4 not yet started.
go=$scratch/go
held=$scratch/held_search
logs=$scratch/run
cat >"$held" <<HELD
#!/usr/bin/env bash
case "\$# \${1:-} \${2:-}" in
  "2 --slice 0/5")
    "$finishing_search" --slices 5 | sed -n 1p
    while [[ ! -e "$go" ]]; do sleep 0.1; done
    "$finishing_search" "\$@" | tail -n +2
    exit "\${PIPESTATUS[0]}" ;;
  "2 --slice 1/5")
    while [[ ! -s "$logs/finishing_search.slice-0-of-5.log" ]]; do sleep 0.1; done ;;
esac
exec "$finishing_search" "\$@"
HELD
chmod +x "$held"
bash "$scripts/run-slices.sh" --logs "$logs" "$held" 5 2 >"$scratch/run.out" 2>&1 &
run_pid=$!
page=$logs/finishing_search.status.html
wait_until "the page as the first slice ends" test -f "$page"
cp -- "$page" "$scratch/running.html"
times_0=$(cat "$logs/finishing_search.slice-0-of-5.times")
[[ $times_0 =~ ^start\ [0-9]+$ ]] || fail "slice 0's times while it runs: $times_0"
touch "$go"
status=0
wait "$run_pid" || status=$?
run_pid=
cat "$scratch/run.out"
((status == 0)) || fail "run-slices.sh ended with status $status"
times_format=$'^start ([0-9]+)\nend ([0-9]+)$'
for k in 0 1 2 3 4; do
  times=$(cat "$logs/finishing_search.slice-$k-of-5.times")
  if [[ ! $times =~ $times_format ]] || ((BASH_REMATCH[1] > BASH_REMATCH[2])); then
    fail "slice $k's times: $times"
  fi
done
[[ -z $(find "$logs" -name '*.partial') ]] || fail "a partial page is left beside the logs"
check "$scratch/running.html" running 5 1 1 3 0 like-ideal 1
check "$page" complete 5 5 0 0 0 like-ideal 0

# --- cut short, missing, failed: from the complete run's own logs.
mixed=$scratch/mixed
mkdir "$mixed"
cp -- "$logs"/finishing_search.slice-* "$mixed/"
log_of() { echo "$mixed/finishing_search.slice-$1-of-5.log"; }
head -n 3 "$(log_of 1)" >"$scratch/cut" && mv -- "$scratch/cut" "$(log_of 1)"
(ulimit -v 500000 && exec "$finishing_search" --slice 2/5) >"$(log_of 2)" || true
if ! grep -q '^could not malloc$' "$(log_of 2)"; then
  # AddressSanitizer's shadow memory does not fit under the limit, so such a
  # build cannot fail this way: its log is written as a failed slice prints
  # it, the plan line and then the failed allocation. (ldd's output is taken
  # whole: piped into grep -q, which stops reading at the match, ldd fails
  # now and then on the closed pipe, and pipefail takes that as no match.)
  [[ $(ldd "$finishing_search") == *libasan* ]] || fail "finishing_search under ulimit -v did allocate its table"
  { "$finishing_search" --slice 2/5 --plan && echo 'could not malloc'; } >"$(log_of 2)"
fi
rm -- "$(log_of 3)" "$mixed/finishing_search.slice-3-of-5.times"
head -n 1 "$(log_of 4)" >"$scratch/first" && mv -- "$scratch/first" "$(log_of 4)"
status=0
(cd "$mixed" && "$collide_report" --html mixed.html finishing_search.slice-{0,1,2,4}-of-5.log >/dev/null) || status=$?
((status == 1)) || fail "collide_report over a slice that could not allocate its table: status $status, not 1 (no verdict)"
check "$mixed/mixed.html" mixed 5 1 1 1 2 no-verdict 0

# --- 20,000 slices, three of them run: 10,000 cells of two slices each.
large=$scratch/large
mkdir "$large"
for k in 0 1 19999; do
  "$finishing_search" --slice "$k/20000" >"$large/finishing_search.slice-$k-of-20000.log"
done
(cd "$large" && "$collide_report" --html large.html finishing_search.slice-*-of-20000.log >/dev/null) ||
  fail "collide_report over three slices of 20,000"
check "$large/large.html" large 10000 3 0 19997 0 like-ideal 0
# No cell all complete: each of slices 1, 3 and 5 shares its cell with a
# missing slice, so every cell's worst is missing.
for k in 3 5; do
  "$finishing_search" --slice "$k/20000" >"$large/finishing_search.slice-$k-of-20000.log"
done
(cd "$large" && "$collide_report" --html grey.html finishing_search.slice-{1,3,5}-of-20000.log >/dev/null) ||
  fail "collide_report over slices 1, 3 and 5 of 20,000"
check "$large/grey.html" grey 10000 3 0 19997 0 like-ideal 0

# --- a plug-in's run with --pairs: its hash's name on the page, and the
# sample's FAIL beside the table's verdict, like an ideal hash. The test
# searcher's family of 5-byte keys names its folder after the hash.
narrow=$scratch/narrow_search
printf '#!/usr/bin/env bash\nexec %q --hash %q "$@"\n' "$plugin_search" "$narrow_plugin" >"$narrow"
chmod +x "$narrow"
status=0
(cd "$scratch" && bash "$scripts/run-slices.sh" --pairs --pairs-bits 8 "$narrow" 2 2) >"$scratch/narrow.out" 2>&1 || status=$?
((status == 2)) || fail "run-slices.sh --pairs over the narrow plug-in: status $status, not 2: $(cat "$scratch/narrow.out")"
check "$scratch/collide_plugin.narrow_h2.5-bytes-5-bits.slices-of-2/collide_plugin.status.html" plugin 2 2 0 0 0 like-ideal 0 \
  '"title": "narrow_h2", "pairsOutcome": "excess"'
echo "screenshots in $out_dir"
