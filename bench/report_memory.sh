#!/usr/bin/env bash
# Peak memory of collide_report over the logs of a search cut into N slices,
# as the Slurm report job runs it (--log-list, --html), and without the page.
# The logs are synthetic and cut short after their first keys: the worst case
# for the report, which then lists every slice with how far it got.
#   bench/report_memory.sh BUILD_DIR SCRATCH_DIR N...
# Each N needs N small files in SCRATCH_DIR (about 4 KiB of disk each); they
# are removed after the measurement.
set -euo pipefail
build=$1
scratch=$2
shift 2
build=$(cd -- "$build" && pwd)
report=$build/bin/collide_report
writer=$build/testkit/logs/write_slice_logs
for n in "$@"; do
  dir=$scratch/slices-of-$n
  rm -rf -- "$dir"
  mkdir -p -- "$dir"
  "$writer" "$dir" "$n"
  # As the report job runs it (with its status page), and with the text report alone.
  for html in yes no; do
    status=0
    page=()
    [[ $html == yes ]] && page=(--html status.html)
    (cd -- "$dir" && /usr/bin/time -f '%M %e' -o "../time-$n.txt" "$report" "${page[@]}" --log-list logs.txt >/dev/null) ||
      status=$?
    # time's own first line, "Command exited with non-zero status N", comes before the figures.
    read -r kib seconds < <(tail -n 1 -- "$scratch/time-$n.txt")
    echo "N=$n, status page $html: peak resident $((kib / 1024)) MiB, $seconds s, status $status"
  done
  rm -rf -- "$dir"
done
