#!/usr/bin/env bash
# What the slice scripts cost for a large N, without any search: N synthetic
# logs of collide_spooky (nine in ten complete, the rest cut short or ending
# in "all done" without its newline) and beside them N record files of
# --pairs (nine in ten with their end mark, the rest cut short), then
#   - scan_logs, the one pass over the logs' ends (time, peak memory);
#   - scan_records, collide_pairs --check over the record files (each one's
#     header and last record), as run-slices.sh --pairs makes it at its
#     start and end;
#   - run-slices.sh over them with nothing to run beyond the cut-short ones
#     held back (every log complete): both scans and the walk over all N
#     slices, with no collide_report in reach, so the report's own cost,
#     which is collide_report's, is left out;
#   - for reference, a `tail -n 1` per log, the plain way to read every
#     log's last line, on the first min(N, 10^4) logs.
#   bench/slice_scan_bench.sh N [SCRATCH_DIR]
# Needs build/linux-release (collide_spooky answers the N check). Peak
# memory is that of the largest single process (GNU time's %M).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
n=$1
scratch=$(mktemp -d "${2:-${TMPDIR:-/tmp}}/slice-scan-bench.XXXXXX")
trap 'rm -rf -- "$scratch"' EXIT
bin=$root/build/linux-release/bin
searcher=$bin/collide_spooky
[[ -x $searcher && -x $bin/collide_pairs ]] || { echo "build linux-release first: no $searcher" >&2; exit 1; }

logs=$scratch/logs
mkdir -p "$logs"
start=$SECONDS
awk -v n="$n" -v dir="$logs" 'BEGIN {
  for (k = 0; k < n; k++) {
    f = dir "/collide_spooky.slice-" k "-of-" n ".log"
    printf "slice %d/%d of collide_spooky: keys 1 to 2 of 3 (1 keys)\nslice count 2^^0, counter %d (thread 0)\n", k, n, k * 8 > f
    if (k % 10 == 3) printf "slice count 2^^1, coun" > f
    else if (k % 10 == 7) printf "all done" > f
    else printf "all done\n" > f
    close(f)
  }
}'
echo "made $n logs in $((SECONDS - start)) s"

measure() {  # LABEL COMMAND...
  local label=$1
  shift
  /usr/bin/time -f '%e s, peak %M KiB' "$@" >"$scratch/out" 2>"$scratch/err" || true
  printf '%-44s %s\n' "$label" "$(tail -n 1 "$scratch/err")"
}

# shellcheck disable=SC2016 # expanded by the inner bash
measure "scan_logs over $n logs" bash -c 'source "$1" && scan_logs "$2" collide_spooky "$3" "$4" &&
  echo "complete $scan_complete, present $scan_present"' bash "$root/scripts/slice-common.sh" "$logs" "$n" "$scratch"
cat "$scratch/out"

# The record files: the header of the slice's range, and one sampled
# record; the end mark after it in nine in ten (perl writes the binary
# words). A slice's first key, k * TOTAL / N + 1, exact in 64 bits as
# k * (TOTAL / N) + k * (TOTAL % N) / N + 1.
start=$SECONDS
perl -e 'use integer; my ($dir, $n) = @ARGV; my $total = 2791840427095840;
  my ($q, $r) = ($total / $n, $total % $n);
  for my $k (0 .. $n - 1) {
    my ($first, $last) = ($k * $q + $k * $r / $n + 1, ($k + 1) * $q + ($k + 1) * $r / $n);
    open(my $f, ">", "$dir/collide_spooky.slice-$k-of-$n.pairs") or die "$!";
    print $f "collide128 pairs 1\nsearcher collide_spooky\nslice $k/$n keys $first to $last of $total\nbits 20\n",
      "records\n", pack("Q<3", $first, 0, 5);
    print $f pack("Q<3", 0, 2, $last) unless $k % 10 == 5;
    close($f);
  }' "$logs" "$n"
echo "made $n record files in $((SECONDS - start)) s"
# shellcheck disable=SC2016 # expanded by the inner bash
measure "scan_records over $n record files" bash -c 'source "$1" && scan_records "$2" collide_spooky "$3" 20 "$4" "$5" &&
  echo "complete $scan_records_complete, with a whole header $scan_records_readable"' bash "$root/scripts/slice-common.sh" \
  "$logs" "$n" "$scratch" "$bin/collide_pairs"
cat "$scratch/out"

# Every log complete, so that run-slices.sh runs no searcher.
awk -v n="$n" -v dir="$logs" 'BEGIN {
  for (k = 3; k < n; k += 10) { f = dir "/collide_spooky.slice-" k "-of-" n ".log"; printf "slice count 2^^1, counter 9 (thread 0)\nall done\n" > f; close(f) }
  for (k = 7; k < n; k += 10) { f = dir "/collide_spooky.slice-" k "-of-" n ".log"; printf "\n" >> f; close(f) }
}'
# A copy of the scripts, with the build's constants, and no collide_report
# next to them, nor in a build tree beside them, nor on PATH.
mkdir -p "$scratch/scripts"
cp "$root/scripts/run-slices.sh" "$root/scripts/slice-common.sh" "$root/scripts/slice-cpus.sh" \
  "$bin/slice-constants.sh" "$scratch/scripts/"
measure "run-slices.sh over $n complete logs" env -u COLLIDE128_BIN_DIR PATH=/usr/bin:/bin \
  bash "$scratch/scripts/run-slices.sh" --logs "$logs" "$searcher" "$n" 1
grep -E '^collide_spooky: ' "$scratch/out"

m=$((n < 10000 ? n : 10000))
# shellcheck disable=SC2016
measure "tail -n 1 per log, first $m logs" bash -c 'c=0; for ((k = 0; k < $2; k++)); do
  [[ $(tail -n 1 -- "$1/collide_spooky.slice-$k-of-$3.log") == "all done" ]] && c=$((c + 1)); done; echo "$c"' \
  bash "$logs" "$m" "$n"
