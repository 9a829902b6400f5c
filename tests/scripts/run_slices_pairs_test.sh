#!/usr/bin/env bash
# run-slices.sh --pairs: every slice's record file beside its log and
# collide_pairs' report over all of them after collide_report's; a resume
# that runs again exactly the slices whose record file is missing or cut
# short; record files of another D refused; and the exit rule over both
# verdicts (a FAIL of collide_pairs alone, a record file it refuses, one left
# cut short).
#   run_slices_pairs_test.sh SCRIPTS_DIR FINISHING_SEARCH FINISHING_PLUGIN_SEARCH NARROW_H2_PLUGIN COLLIDE_PAIRS
set -euo pipefail
scripts=$1
finishing_search=$2
plugin_search=$3
narrow_plugin=$4
collide_pairs=$5

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"


logs=$scratch/pairs
file_of() { echo "$logs/finishing_search.slice-$1-of-4.pairs"; }
log_of() { echo "$logs/finishing_search.slice-$1-of-4.log"; }
# collide_pairs itself over the four record files, as the script must run it.
direct_report() {
  (cd "$logs" && "$collide_pairs" finishing_search.slice-{0,1,2,3}-of-4.pairs) >"$scratch/direct" 2>&1 ||
    fail "collide_pairs over the four record files: status $?: $(cat "$scratch/direct")"
}
# The pairs report in the script's output: everything after collide_report's
# report (whose last line is its list of complete slices), the blank line
# between them left out.
check_pairs_report() {
  direct_report
  grep -q '^Collision search report: finishing_search$' "$scratch/out" || fail "$1: no collide_report report: $(cat "$scratch/out")"
  sed '1,/^complete: slices 0-3$/d' "$scratch/out" | sed '1{/^$/d}' >"$scratch/pairs-part"
  cmp -s "$scratch/pairs-part" "$scratch/direct" ||
    fail "$1: the report after collide_report's is not collide_pairs' over the four files: $(diff "$scratch/direct" "$scratch/pairs-part")"
}

# --- the whole run.
run_slices --pairs --pairs-bits 8 --logs "$logs" "$finishing_search" 4 2
expect_status 0 "run-slices.sh --pairs"
for k in 0 1 2 3; do
  [[ -s $(file_of "$k") ]] || fail "no record file beside slice $k's log"
  [[ $(sed -n '/^bits /{p;q}' "$(file_of "$k")") == "bits 8" ]] || fail "slice $k's record file is not of 8 bits"
done
says "finishing_search: 4 of 4 slices complete with their record files (8 bits)" "the whole run"
check_pairs_report "the whole run"
[[ -s $logs/finishing_search.pairs-of-4.svg ]] || fail "no plot of the pairs beside the logs"

# --- resume: slice 1's record file is missing, slice 2's ends in a torn
# record, slice 3's lacks its end mark (stopped between two buffers); slice
# 0 is complete and stays as it is.
readonly kStaleMark=1000000000
for k in 0 1 2 3; do touch -d "@$kStaleMark" "$(log_of "$k")"; done
rm -- "$(file_of 1)"
truncate -s -5 "$(file_of 2)"
truncate -s -24 "$(file_of 3)"
run_slices --pairs --pairs-bits 8 --logs "$logs" "$finishing_search" 4 2
expect_status 0 "the resumed run"
for k in 1 2 3; do
  says "slice $k/4: its log is complete but its record file finishing_search.slice-$k-of-4.pairs is missing or cut short: it runs again" "the resumed run"
  (($(stat -c %Y -- "$(log_of "$k")") > kStaleMark)) || fail "slice $k was not run again"
done
says "finishing_search: 4 slices, 1 already complete, 3 to run, 2 at a time; logs in $logs" "the resumed run"
(($(stat -c %Y -- "$(log_of 0)") == kStaleMark)) || fail "the complete slice 0 was run again"
check_pairs_report "the resumed run"

# --- record files of another D are refused before anything runs.
for k in 0 1 2 3; do touch -d "@$kStaleMark" "$(log_of "$k")"; done
run_slices --pairs --pairs-bits 9 --logs "$logs" "$finishing_search" 4 2
expect_status 64 "--pairs-bits 9 over record files of 8 bits"
says "give --pairs-bits 8 to go on with them, or another --logs" "--pairs-bits 9 over record files of 8 bits"
for k in 0 1 2 3; do
  (($(stat -c %Y -- "$(log_of "$k")") == kStaleMark)) || fail "--pairs-bits 9 ran slice $k"
done

# --- bad command lines: 64, the reason, no log directory.
bad_lines=(
  "--pairs-bits 8 $finishing_search 4|--pairs-bits needs --pairs"
  "--pairs --pairs-bits 7 $finishing_search 4|--pairs-bits must be a whole number from 8 to 36: 7"
  "--pairs --pairs-bits=37 $finishing_search 4|--pairs-bits must be a whole number from 8 to 36: 37"
  "--pairs --pairs-bits $finishing_search 4|--pairs-bits must be a whole number from 8 to 36"
)
for line in "${bad_lines[@]}"; do
  read -ra args <<<"${line%%|*}"
  status=0
  (cd "$scratch" && bash "$scripts/run-slices.sh" "${args[@]}" >"$scratch/out" 2>&1) || status=$?
  expect_status 64 "run-slices.sh ${line%%|*}"
  says "${line#*|}" "run-slices.sh ${line%%|*}"
done
[[ -z $(find "$scratch" -maxdepth 1 -name '*.slices-of-*') ]] || fail "a bad command line made a log directory"

# --- the exit rule. A hash whose sample is far from an ideal hash's while
# its table is not: collide_report's verdict is like an ideal hash,
# collide_pairs' FAIL, the script's status 2.
narrow=$scratch/narrow_search
printf '#!/usr/bin/env bash\nexec %q --hash %q "$@"\n' "$plugin_search" "$narrow_plugin" >"$narrow"
chmod +x "$narrow"
run_slices --pairs --pairs-bits 8 --logs "$scratch/narrow" "$narrow" 2 2
expect_status 2 "a FAIL of collide_pairs alone"
grep -Eq '^  verdict +like an ideal hash' "$scratch/out" || fail "collide_report's verdict on the narrow hash is not like an ideal hash: $(cat "$scratch/out")"
status=0
(cd "$scratch/narrow" && "$collide_pairs" collide_plugin.slice-0-of-2.pairs collide_plugin.slice-1-of-2.pairs) >/dev/null 2>&1 || status=$?
((status == 2)) || fail "collide_pairs on the narrow hash's record files: status $status, not 2 (FAIL)"

# A complete record file that collide_pairs refuses (another searcher's,
# under slice 0's name): no verdict, 1.
cp -- "$(file_of 0)" "$scratch/slice-0.pairs"
cp -- "$scratch/narrow/collide_plugin.slice-0-of-2.pairs" "$(file_of 0)"
run_slices --pairs --pairs-bits 8 --logs "$logs" "$finishing_search" 4 2
expect_status 1 "a record file that collide_pairs refuses"
cp -- "$scratch/slice-0.pairs" "$(file_of 0)"

# A slice whose searcher ends with "all done" but a record file cut short:
# not complete (4), said as it ends, and run again on the next run.
cut_search=$scratch/cut_search
cat >"$cut_search" <<FIXTURE
#!/usr/bin/env bash
status=0
$(printf '%q' "$finishing_search") "\$@" || status=\$?
if [[ \$2 == 1/4 ]]; then truncate -s -24 "$(printf '%q' "$scratch/cut")/finishing_search.slice-1-of-4.pairs"; fi
exit "\$status"
FIXTURE
chmod +x "$cut_search"
run_slices --pairs --pairs-bits 8 --logs "$scratch/cut" "$cut_search" 4 2
expect_status 4 "a record file cut short, the verdicts like an ideal hash"
says "slice 1/4 ended with status 0, its log complete but its record file finishing_search.slice-1-of-4.pairs not; it starts again on the next run" "a record file cut short"
says "finishing_search: 3 of 4 slices complete with their record files (8 bits)" "a record file cut short"
run_slices --pairs --pairs-bits 8 --logs "$scratch/cut" "$finishing_search" 4 2
expect_status 0 "the cut-short record file's slice run again"
says "finishing_search: 4 slices, 3 already complete, 1 to run, 2 at a time" "the cut-short record file's slice run again"
echo "run-slices.sh --pairs: record files, resume, refusals and exit statuses as expected"
