#!/usr/bin/env bash
# Families of keys through the slice scripts: run-slices.sh and submit.sh
# pass --key-bytes, --max-bits and --max-keys on to every slice, name the
# family in their default folders, resume a family's own slices (however
# the family is given: options or a wrapper), and refuse a folder that
# holds another family's logs, or the searchers' own family's, with both
# named; a Slurm task of another family leaves a complete log alone.
#   run_slices_families_test.sh SCRIPTS_DIR COLLIDE_SPOOKY
set -euo pipefail
scripts=$1
spooky=$2

source "$(dirname -- "${BASH_SOURCE[0]}")/lib.sh"

cd "$scratch"
family_line="key family: 2-byte keys with 1 to 5 bits set, 6884 keys"
logs=$scratch/collide_spooky.2-bytes-5-bits.slices-of-3

# --- the 6,884 keys of two bytes, in three slices.
run_slices --key-bytes 2 --max-bits 5 "$spooky" 3 2
expect_status 0 "a family's run"
[[ -d $logs ]] || fail "the default folder is not named by the family: $(ls "$scratch")"
says "collide_spooky: 3 slices, 0 already complete, 3 to run" "a family's run"
says "  key family          2-byte keys with 1 to 5 bits set (6,884 keys)" "a family's run's report"
says "  slices              3 complete, 0 cut short, 0 missing, of 3" "a family's run's report"
for k in 0 1 2; do
  log=$logs/collide_spooky.slice-$k-of-3.log
  [[ $(head -n 1 -- "$log") == "$family_line" ]] || fail "slice $k's log does not begin with the family's line: $(head -n 2 -- "$log")"
  [[ $(sed -n 2p -- "$log") == "slice $k/3 of collide_spooky: keys "* ]] || fail "slice $k's second line: $(sed -n 2p -- "$log")"
  ends_all_done "$log" || fail "slice $k's log is not complete"
done
touch -d '2001-02-03 04:05:06' "$logs"/*.log
before=$(stat -c '%n %Y %s' -- "$logs"/*.log)

# --- the same family again, as options or from a wrapper: resumed, nothing run.
run_slices --key-bytes=2 "$spooky" 3 2
expect_status 0 "the family again"
says "collide_spooky: 3 slices, 3 already complete, 0 to run" "the family again"
printf '#!/usr/bin/env bash\nexec %q --key-bytes 2 --max-bits 5 "$@"\n' "$spooky" >"$scratch/spooky_2_bytes"
chmod +x "$scratch/spooky_2_bytes"
run_slices "$scratch/spooky_2_bytes" 3 2
expect_status 0 "the family from a wrapper"
says "3 already complete" "the family from a wrapper"
[[ $(stat -c '%n %Y %s' -- "$logs"/*.log) == "$before" ]] || fail "a resumed run touched the logs"

# --- another family, and the searchers' own, in that folder: refused, nothing run.
run_slices --logs "$logs" --key-bytes 3 --max-bits 3 "$spooky" 3 2
expect_status 64 "another family in the family's folder"
says "$logs holds logs of another hash or family than this run's: collide_spooky.slice-0-of-3.log is of a built-in hash, on the 2-byte keys with 1 to 5 bits set; this run is of collide_spooky's built-in hash, on the 3-byte keys with 1 to 3 bits set (3 such logs)" \
  "another family in the family's folder"
# The searchers' own family plans 3 slices of its own keys: its logs have
# no family's line, so the family's logs are not its own.
run bash "$scripts/slurm/submit.sh" --logs "$logs" --key-bytes 3 --max-bits 3 "$spooky" 3
expect_status 64 "submit.sh of another family in the family's folder"
says "holds logs of another hash or family than this run's" "submit.sh of another family"
run env SLURM_ARRAY_TASK_ID=1 bash "$scripts/slurm/slice-array.sbatch" "$scripts/slice-common.sh" \
  "$spooky" 3 0 "$logs" collide_spooky -- --key-bytes 3 --max-bits 3
expect_status 75 "a Slurm task of another family on a complete slice"
says "collide_spooky.slice-1-of-3.log is complete, but not of collide_spooky's built-in hash, on the 3-byte keys with 1 to 3 bits set: left alone" \
  "the Slurm task of another family"
[[ $(stat -c '%n %Y %s' -- "$logs"/*.log) == "$before" ]] || fail "a refused run touched the logs"

# --- a Slurm task of the family: its slice runs with the family's options.
rm -- "$logs/collide_spooky.slice-2-of-3.log"
run env SLURM_ARRAY_TASK_ID=2 bash "$scripts/slurm/slice-array.sbatch" "$scripts/slice-common.sh" \
  "$spooky" 3 0 "$logs" collide_spooky -- --key-bytes 2 --max-bits 5
expect_status 0 "a Slurm task of the family"
[[ $(head -n 1 -- "$logs/collide_spooky.slice-2-of-3.log") == "$family_line" ]] && ends_all_done "$logs/collide_spooky.slice-2-of-3.log" ||
  fail "the Slurm task's log: $(head -n 2 -- "$logs/collide_spooky.slice-2-of-3.log")"

# --- submit.sh hands the family on to every task: the task's command line
# as a stand-in sbatch records it, run as Slurm would run it.
mkdir -p "$scratch/bin"
cat >"$scratch/bin/sbatch" <<'SBATCH'
#!/usr/bin/env bash
printf '%s\0' "$@" >>"$SBATCH_RECORD"
printf '%s\0' --end-of-call >>"$SBATCH_RECORD"
echo "$((RANDOM + 1))"
SBATCH
chmod +x "$scratch/bin/sbatch"
run env PATH="$scratch/bin:$PATH" SBATCH_RECORD="$scratch/sbatch-calls" bash "$scripts/slurm/submit.sh" \
  --key-bytes 2 --max-keys 7000 "$spooky" 3
expect_status 0 "submit.sh of the family"
says "logs in $logs" "submit.sh of the family"
mapfile -d '' -t call <"$scratch/sbatch-calls"
for ((i = 0; i < ${#call[@]}; i++)); do [[ ${call[i]} == */slice-array.sbatch ]] && break; done
((i < ${#call[@]})) || fail "submit.sh submitted no slice-array.sbatch: ${call[*]}"
task=()
for ((i = i + 1; i < ${#call[@]}; i++)); do
  [[ ${call[i]} == --end-of-call ]] && break
  task+=("${call[i]}")
done
[[ ${task[*]:6} == "-- --key-bytes 2 --max-keys 7000" ]] || fail "the task's arguments: ${task[*]}"
rm -- "$logs/collide_spooky.slice-0-of-3.log"
run env SLURM_ARRAY_TASK_ID=0 bash "$scripts/slurm/slice-array.sbatch" "${task[@]}"
expect_status 0 "the submitted task, as Slurm runs it"
[[ $(head -n 1 -- "$logs/collide_spooky.slice-0-of-3.log") == "$family_line" ]] ||
  fail "the submitted task's log: $(head -n 2 -- "$logs/collide_spooky.slice-0-of-3.log")"

# --- a family that is none: the searcher's own refusal, before anything runs.
run_slices --key-bytes 400 --max-bits 8 "$spooky" 3
expect_status 64 "a family too large"
says "400-byte keys take at most 6 bits" "a family too large"
echo "run-slices.sh, submit.sh and slice-array.sbatch search families of keys as expected"
