#!/usr/bin/env bash
# A real single-node Slurm cluster, started from Debian's packages with every
# file under one scratch directory: munged, slurmctld and slurmd run in the
# foreground as children of this script and are stopped by process id on
# every way out. submit.sh sends the slices of finishing_search through it as
# array jobs (MaxArraySize is set small, so it takes two arrays) and a report
# job, with --pairs: a merge array of four buckets after the slices and a
# sum job after it; the test then checks the logs, the jobs' end states, the
# report, and that the sum of the buckets is the report of one merge.
# Then a real searcher's slice, which runs far longer than the test, is
# requeued (it must start again, into a new log, and live with the memory the
# array script asks for) and cancelled (the report job must still run).
#   slurm_cluster_test.sh SCRIPTS_DIR FINISHING_SEARCH REAL_SEARCHER COLLIDE_PAIRS
set -euo pipefail
scripts=$1
finishing_search=$2
real_searcher=$3
collide_pairs=$4

# shellcheck source-path=SCRIPTDIR source=slurm_common.sh
source "$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")/slurm_common.sh"

readonly kSlices=6
readonly kMaxArraySize=4
readonly kMaxRunning=2
readonly kPairsBits=8
readonly kPairBuckets=2  # 4 merge tasks
# Bounds on each wait, well inside the test's CTest timeout (300 s), so that
# the script itself stops the daemons.
readonly kStartSeconds=30
readonly kJobSeconds=90
readonly kTestSeconds=270

require_tools sstat

scratch=$(mktemp -d /tmp/collide-slurm.XXXXXX)
chmod 0711 "$scratch"

stop_cluster() {
  local status=$?
  set +e
  stop_jobs_and_daemons "$status"
  [[ -n ${KEEP_SCRATCH:-} ]] || rm -rf -- "$scratch"
  exit "$status"
}
trap stop_cluster EXIT
trap 'exit 1' INT TERM HUP
start_watchdog "$kTestSeconds"

free_port() {
  local port tries
  for ((tries = 0; tries < 200; tries++)); do
    port=$((20000 + RANDOM % 40000))
    [[ $port == "${1:-}" ]] && continue
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

start_munge

# --- slurm.conf: the node as slurmd sees it, both hosts on the loopback.
node_line=$(slurmd -C | head -n 1)
[[ $node_line =~ ^NodeName=([^ ]+)\ CPUs=([0-9]+)\ .*RealMemory=([0-9]+) ]] || fail "unexpected slurmd -C: $node_line"
node=${BASH_REMATCH[1]}
node_cpus=${BASH_REMATCH[2]}
ctld_port=$(free_port) || fail "no free port"
slurmd_port=$(free_port "$ctld_port") || fail "no free port"
mkdir -p "$scratch/state" "$scratch/spool"
export SLURM_CONF=$scratch/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=collide
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$munge_socket,cred_expire=10
StateSaveLocation=$scratch/state
SlurmdSpoolDir=$scratch/spool
SlurmctldPidFile=$scratch/slurmctld.pid
SlurmdPidFile=$scratch/slurmd.pid
SlurmctldLogFile=$scratch/slurmctld.log
SlurmdLogFile=$scratch/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$scratch/jobcomp.txt
JobAcctGatherType=jobacct_gather/linux
JobAcctGatherFrequency=task=1
JobAcctGatherParams=OverMemoryKill
SchedulerParameters=sched_interval=2,bf_interval=2
MaxArraySize=$kMaxArraySize
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
$node_line NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF

start_daemon slurmctld slurmctld -D -f "$SLURM_CONF"
start_daemon slurmd slurmd -D -f "$SLURM_CONF" -N "$node"
node_idle() { check_daemons; [[ $(slurm sinfo -h -n "$node" -o %t 2>/dev/null) == idle ]]; }
wait_until "$kStartSeconds" "the node idle" node_idle

# --- submit.sh, waiting by polling squeue (sbatch --wait backs off far
# longer between looks). Sets submit_out, array_ids and report_id. The node's
# CPUs bound what a task may ask.
cpus=$((node_cpus >= 2 ? 2 : 1))
no_jobs() { [[ -z $(squeue -h -o %i) ]]; }
submit_and_wait() {
  submit "$@" --pairs --pairs-bits "$kPairsBits" --pair-buckets "$kPairBuckets" \
    "$scratch/logs" "$finishing_search" "$kSlices" --cpus-per-task="$cpus"
  grep -q "exceed MaxArraySize=$kMaxArraySize: submitting 2 arrays" <<<"$submit_out" || fail "no word of the second array"
  grep -q "^array job [0-9]*: slices 0 to 3 of $kSlices," <<<"$submit_out" || fail "first array not slices 0 to 3"
  grep -q "^array job [0-9]*: slices 4 to 5 of $kSlices," <<<"$submit_out" || fail "second array not slices 4 to 5"
  [[ ${#array_ids[@]} == 2 && -n $report_id ]] || fail "expected two array jobs and a report job"
  # Looked at at once: no array can have ended yet, so no dependency is fulfilled.
  local report_dependency second_dependency merge_dependency sum_dependency
  local after_slices="afterany:${array_ids[0]}_*(unfulfilled),afterany:${array_ids[1]}_*(unfulfilled)"
  report_dependency=$(scontrol -o show job "$report_id" | head -n 1 | grep -o 'Dependency=[^ ]*')
  [[ $report_dependency == "Dependency=$after_slices" ]] || fail "the report job does not wait for both arrays: $report_dependency"
  merge_dependency=$(scontrol -o show job "$merge_id" | head -n 1 | grep -o 'Dependency=[^ ]*')
  [[ $merge_dependency == "Dependency=$after_slices" ]] || fail "the merge array does not wait for both arrays: $merge_dependency"
  sum_dependency=$(scontrol -o show job "$sum_id" | head -n 1 | grep -o 'Dependency=[^ ]*')
  [[ $sum_dependency == "Dependency=afterany:${merge_id}_*(unfulfilled)" ]] ||
    fail "the sum job does not wait for the merge array: $sum_dependency"
  second_dependency=$(scontrol -o show job "${array_ids[1]}" | head -n 1 | grep -o 'Dependency=[^ ]*')
  if [[ ${1:-} == --max-running ]]; then
    [[ $second_dependency == "Dependency=afterany:${array_ids[0]}_*(unfulfilled)" ]] ||
      fail "with --max-running the second array does not wait for the first: $second_dependency"
  else
    [[ $second_dependency == "Dependency=(null)" ]] || fail "the second array waits: $second_dependency"
  fi
  wait_until "$kJobSeconds" "every job ended" no_jobs
}

# Each array task ran to its end with status 0, and so did the report job
# (collide_report's status 0: like an ideal hash), every merge task and the
# sum job (collide_pairs' status 0).
check_job_record() {
  local record=$scratch/jobcomp.txt a t line job
  for a in 0 1; do
    for ((t = 0; t < (a == 0 ? kMaxArraySize : kSlices - kMaxArraySize); t++)); do
      line=$(grep " ArrayJobId=${array_ids[a]} ArrayTaskId=$t " "$record") || fail "no record of task $t of array ${array_ids[a]}"
      [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "task $t of array ${array_ids[a]}: $line"
    done
  done
  for ((t = 0; t < 1 << kPairBuckets; t++)); do
    line=$(grep " ArrayJobId=$merge_id ArrayTaskId=$t " "$record") || fail "no record of merge task $t"
    [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "merge task $t: $line"
  done
  for job in "report job:$report_id" "sum job:$sum_id"; do
    line=$(grep "^JobId=${job#*:} " "$record") || fail "no record of the ${job%:*}"
    [[ $line == *" JobState=COMPLETED "*" ExitCode=0:0 "* ]] || fail "${job%:*}: $line"
  done
}

# The logs tile the enumeration, each slice complete; the merged report says so.
check_logs_and_report() {
  check_slice_logs "$scratch/logs" finishing_search "$kSlices"
  check_complete_report "$scratch/logs/finishing_search.report-of-$kSlices.txt" "$kSlices" "$total_keys"
  check_pairs_sum "$scratch/logs/finishing_search.pairs-report-of-$kSlices.txt" "$scratch/logs" finishing_search "$kSlices" "$kPairsBits"
}

# --- all slices, at most two at a time: the second array waits for the first.
submit_and_wait --max-running "$kMaxRunning"
check_job_record
check_logs_and_report

# --- submitted again after slice 1 was cut short, slice 4 lost and slice 2's
# record file lost (its log complete): only those run.
readonly kStaleMark=1000000000
for ((k = 0; k < kSlices; k++)); do
  touch -d "@$kStaleMark" "$scratch/logs/finishing_search.slice-$k-of-$kSlices.log"
done
sed -i '3,$d' "$scratch/logs/finishing_search.slice-1-of-$kSlices.log"  # the family's line and the slice's
rm "$scratch/logs/finishing_search.slice-4-of-$kSlices.log"
rm "$scratch/logs/finishing_search.slice-2-of-$kSlices.pairs"
submit_and_wait
check_job_record
for ((k = 0; k < kSlices; k++)); do
  mtime=$(stat -c %Y -- "$scratch/logs/finishing_search.slice-$k-of-$kSlices.log" 2>/dev/null || echo 0)
  case $k in
    1 | 2 | 4) ((mtime > kStaleMark)) || fail "slice $k was not run again" ;;
    *) ((mtime == kStaleMark)) || fail "the complete slice $k was run again" ;;
  esac
done
check_logs_and_report

# --- a real searcher's one slice: requeued while it runs, then cancelled.
real_name=$(basename -- "$real_searcher")
real_log=$scratch/real/$real_name.slice-0-of-1.log
# Waits for a log newer than the stale mark that holds the slice's first line
# and a progress line of the slice: the table is set up (seconds on two busy
# cores) and the workers hash, so a cancel from here on leaves a slice cut
# short with how far it got, not one that hashed nothing.
wait_for_real_progress() {
  local i
  for ((i = 0; i < kJobSeconds * 10; i++)); do
    if [[ -s $real_log ]] && (($(stat -c %Y -- "$real_log") > kStaleMark)) &&
      [[ $(head -n 1 -- "$real_log") == "slice 0/1 of $real_name: keys 1 to "* ]] &&
      grep -q '^slice count 2^^' -- "$real_log"; then
      return 0
    fi
    sleep 0.1
  done
  fail "$real_name's slice printed no progress line in $kJobSeconds s: $(squeue -h)"
}
# The job accounting samples memory every second; the task must live through
# samples of the whole table within the array script's --mem. Waits until a
# sample shows the table (sstat's MaxRSS of the batch step, in KiB).
readonly kTableKib=$((3 * 512 * 1024)) # 1.5 GiB
wait_for_table_sampled() {
  local i rss
  for ((i = 0; i < kJobSeconds; i++)); do
    rss=$(sstat -n -P --noconvert -j "$1.batch" -o MaxRSS 2>/dev/null | head -n 1)
    rss=${rss%K}
    [[ $rss =~ ^[0-9]+$ ]] && ((rss >= kTableKib)) && return 0
    sleep 1
  done
  fail "no memory sample of the whole table in $kJobSeconds s (last MaxRSS: ${rss:-none})"
}
submit "$scratch/real" "$real_searcher" 1 --cpus-per-task="$cpus"
real_array=${array_ids[0]}
real_report=$report_id
grep -q "^array job $real_array: slices 0 to 0 of 1," <<<"$submit_out" || fail "expected one array of slice 0 of 1"
wait_for_real_progress
scontrol requeue "${real_array}_0"
# The first run has ended once the task is pending again (its new start waits
# for the credential to expire); from then on only the new run writes the log.
for ((i = 0; i < kJobSeconds * 10; i++)); do
  task_line=$(scontrol -o show job "${real_array}_0" 2>/dev/null | head -n 1)
  [[ $task_line == *" JobState=PENDING "* || ($task_line == *" JobState=RUNNING "* && $task_line != *" Restarts=0 "*) ]] && break
  sleep 0.1
done
[[ $task_line == *" Restarts=1 "* ]] || fail "the requeued slice did not end its first run: $task_line"
touch -d "@$kStaleMark" "$real_log"
wait_for_real_progress
wait_for_table_sampled "$(squeue -h -j "${real_array}_0" -o %A)"
task_state=$(squeue -h -j "${real_array}_0" -o %T)
[[ $task_state == RUNNING ]] || fail "the requeued slice is ${task_state:-gone}, not RUNNING: $(tail -n 3 "$scratch/slurmd.log")"
scancel "$real_array"
wait_until "$kJobSeconds" "every job ended after the cancel" no_jobs
grep " ArrayJobId=$real_array ArrayTaskId=0 " "$scratch/jobcomp.txt" | grep -q ' JobState=CANCELLED ' ||
  fail "the real slice's task did not end cancelled"
line=$(grep "^JobId=$real_report " "$scratch/jobcomp.txt") || fail "no record of the report job after a cancelled slice"
check_incomplete_report_job "$line"
! grep -qx 'all done' "$real_log" || fail "a cancelled slice's log ends in all done"
cat -- "$scratch/real/$real_name.report-of-1.txt"
grep -Eq "^  slices +0 complete, 1 cut short, 0 missing, of 1\$" "$scratch/real/$real_name.report-of-1.txt" ||
  fail "the report does not show the cancelled slice cut short"
echo "cluster test passed: $kSlices slices in two arrays twice with their report and the sum of their buckets; a slice requeued and cancelled"
