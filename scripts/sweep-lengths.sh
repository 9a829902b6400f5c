#!/usr/bin/env bash
# Searches one hash at each key length of a list, each length's family of
# keys as large as a budget allows (the most bits set whose keys number at
# most N, as SMHasher's sparse key sets are chosen, or the bits given), and
# judges it length by length: each length's whole search into its own log,
# collide_report over each log (its JSON report beside it), and one table of
# every length (keys hashed, collisions observed and expected, the bound on
# the collision rate, the verdict) as text, JSON and a plot. A length whose
# log already ends in "all done" is not searched again: running the same
# command again after a stop resumes the sweep.
set -uo pipefail

here=$(dirname -- "$(realpath -- "${BASH_SOURCE[0]}")")
# shellcheck source-path=SCRIPTDIR source=slice-common.sh
source "$here/slice-common.sh" || exit 1

usage() {
  printf 'usage: %s [--logs DIR] [--lengths L[:S],...] [--max-keys N] [--seconds T]\n' "$kCommandName"
  printf '       %*s SEARCHER [-- SEARCHER ARGUMENT...]\n' "${#kCommandName}" ''
  cat <<EOF
  SEARCHER   a searcher's name (collide_spooky, collide_plugin, ... as built or installed),
             or a path to one; the ARGUMENTs after -- go to it at every length
             (collide_plugin -- --hash LIBRARY)
  --lengths L[:S],...  the key lengths in bytes (1 to $kDefaultKeyBytes), each with S bits set at
             most where given (default: $(tr ' ' ',' <<<"$kSweepLengths"))
  --max-keys N  the keys of each length's family at most, where no S is given:
             the most bits set that keep it within N keys (default $kSweepDefaultKeys)
  --seconds T   each length's search stops after T seconds at most; its log is
             then cut short, and the verdict is of the keys it hashed
  --logs DIR    where each length's log SEARCHER.L-bytes-S-bits.log, its reports
             (.txt and .json) and the sweep's table (sweep.txt, sweep.json,
             sweep.svg) go (default: SEARCHER.sweep, for a plug-in
             collide_plugin.HASH.sweep)
Exit status (the worst of the lengths' verdicts, by the slice scripts' rule):
  $kSlicesComplete    every length searched to its end, and every verdict like an ideal hash
  $kSlicesFail    far more collisions than an ideal hash (FAIL) at some length
  $kSlicesIncomplete    a length's search cut short (--seconds) or failed, and every
       verdict so far like an ideal hash
  $kSlicesNoVerdict    no verdict at some length, or no collide_report or python3
  $kSlicesOutputFailure    a report, a log or the table could not be written
  $kSlicesUsage   a bad command line, a family that is none, or a complete log of
       another hash in DIR
EOF
}

logs=
lengths=${kSweepLengths// /,}
max_keys=$kSweepDefaultKeys
seconds=
searcher_arg=
searcher_args=()
while (($# > 0)); do
  case $1 in
    --logs | --logs=*)
      if ! take_value "$@" || [[ -z $value ]]; then usage_error "--logs needs a directory"; fi
      logs=$value
      shift "$value_shift"
      ;;
    --lengths | --lengths=*)
      take_value "$@" || usage_error "--lengths needs a list of lengths"
      lengths=$value
      shift "$value_shift"
      ;;
    --max-keys | --max-keys=*)
      take_value "$@" || usage_error "--max-keys needs a number"
      [[ $value =~ ^[1-9][0-9]{0,18}$ ]] || usage_error "--max-keys needs a positive whole number: $value"
      max_keys=$value
      shift "$value_shift"
      ;;
    --seconds | --seconds=*)
      take_value "$@" || usage_error "--seconds needs a number"
      [[ $value =~ ^[1-9][0-9]{0,8}$ ]] || usage_error "--seconds needs a positive whole number: $value"
      seconds=$value
      shift "$value_shift"
      ;;
    -h | --help)
      usage
      exit "$kExitSuccess"
      ;;
    --)
      shift
      searcher_args=("$@")
      break
      ;;
    -*) usage_error "unknown option: $1" ;;
    *)
      [[ -z $searcher_arg ]] || usage_error "one SEARCHER, then its arguments after --: $1"
      searcher_arg=$1
      shift
      ;;
  esac
done
[[ -n $searcher_arg ]] || usage_error "expected SEARCHER"
IFS=, read -r -a entries <<<"$lengths"
((${#entries[@]} > 0)) || usage_error "--lengths names no length"
for entry in "${entries[@]}"; do
  [[ $entry =~ ^[1-9][0-9]{0,2}(:[1-9][0-9]{0,4})?$ ]] ||
    usage_error "--lengths takes lengths L or L:S, comma-separated: $entry"
done

program=$(find_program "$searcher_arg" "$here") || exit "$kSlicesUsage"
report_program=$(find_program collide_report "$here") || {
  echo "$kCommandName: the sweep needs collide_report, which is not found: nothing run" >&2
  exit "$kSlicesNoVerdict"
}
command -v python3 >/dev/null || {
  echo "$kCommandName: the sweep's table needs python3, which is not on PATH: nothing run" >&2
  exit "$kSlicesNoVerdict"
}

# Every length's family, from the searcher's own plan (which refuses a
# family that is none), before anything runs: its options, its name, the
# line its log begins with, its keys.
family_options=() family_names=() family_lines=() family_keys=() family_bits=() family_texts=()
for entry in "${entries[@]}"; do
  bytes=${entry%%:*}
  if [[ $entry == *:* ]]; then options="--key-bytes $bytes --max-bits ${entry#*:}"
  else options="--key-bytes $bytes --max-keys $max_keys"; fi
  # shellcheck disable=SC2086 # the options are words of digits and names
  read_plan "$program" 1 "${searcher_args[@]}" $options || exit $?
  if [[ -n $plan_family_line ]]; then
    [[ $plan_family_line =~ $kFamilyLineRegex ]]
    bits=${BASH_REMATCH[2]}
    family_name=$plan_family_name
  else
    # The searchers' own family: its logs have no family's line.
    bits=$kDefaultMaxBits
    family_name=$kDefaultKeyBytes-bytes-$kDefaultMaxBits-bits
  fi
  family_options+=("$options") family_names+=("$family_name") family_lines+=("$plan_family_line")
  if ((bits == 1)); then family_texts+=("$bytes-byte keys with 1 bit set")
  else family_texts+=("$bytes-byte keys with 1 to $bits bits set"); fi
  family_keys+=("$plan_keys") family_bits+=("$bits")
done
name=$plan_searcher
hash_text=$(plan_family_text='' plan_hash_text)

[[ -n $logs ]] || logs=$plan_searcher${plan_hash_name:+.$plan_hash_name}.sweep
logs=$(log_dir_path "$logs") || exit $?

# A complete log of another hash would be taken for this one's, or searched
# over: refused before anything runs.
for ((i = 0; i < ${#entries[@]}; i++)); do
  log=$logs/$name.${family_names[i]}$kLogFileSuffix
  if log_is_complete "$log" && ! log_is_of_run "$log" "$plan_plugin_prefix" "${family_lines[i]}"; then
    echo "$kCommandName: $log is complete, but not of $hash_text on its family of keys: give another --logs, or move it away" >&2
    exit "$kSlicesUsage"
  fi
done

echo "$name: sweep of $hash_text over ${#entries[@]} key lengths; logs in $logs"
timeout_command=()
[[ -z $seconds ]] || timeout_command=(timeout --signal=TERM "$seconds")
work=$(mktemp -d "${TMPDIR:-/tmp}/sweep-lengths.XXXXXX") || exit "$kSlicesNoVerdict"
trap 'rm -rf -- "$work"' EXIT
manifest=$work/lengths
: >"$manifest" || exit "$kSlicesNoVerdict"
statuses=()
complete=0
for ((i = 0; i < ${#entries[@]}; i++)); do
  base=$logs/$name.${family_names[i]}
  log=$base$kLogFileSuffix
  if log_is_complete "$log"; then
    echo "${family_texts[i]}: already complete"
  else
    echo "${family_texts[i]} (${family_keys[i]} keys): searching"
    # shellcheck disable=SC2086 # the options are words of digits and names
    "${timeout_command[@]}" "$program" "${searcher_args[@]}" ${family_options[i]} >"$log"
    status=$?
    if ((status == 124)); then
      echo "${family_texts[i]}: stopped after $seconds seconds"
    elif ((status != 0)); then
      # The log of a searcher that failed (its table, a write, a plug-in's
      # check) is judged too, but the sweep has no verdict there.
      echo "${family_texts[i]}: the searcher ended with status $status" >&2
      statuses+=("$status")
    fi
  fi
  log_is_complete "$log" && complete=$((complete + 1))
  # A report of an earlier run must not stand for this one's where
  # collide_report now refuses the log.
  rm -f -- "$base.json"
  "$report_program" --json "$base.json" -- "$log" >"$base.txt"
  report_status=$?
  statuses+=("$report_status")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "${entries[i]%%:*}" "${family_bits[i]}" "${family_keys[i]}" \
    "$(log_is_complete "$log" && echo 1 || echo 0)" "$report_status" "$base.json" >>"$manifest" ||
    exit "$kSlicesNoVerdict"
done

search_status=$(slices_status "$complete" "${#entries[@]}" "${statuses[@]}")
title="$name: $hash_text, by key length"
if ! python3 "$here/sweep_table.py" --title "$title" --plot-title "${plan_hash_name:-$name}: the bound by key length" --status "$search_status" --max-keys "$max_keys" \
  ${seconds:+--seconds "$seconds"} --text "$logs/sweep.txt" --json "$logs/sweep.json" --svg "$logs/sweep.svg" \
  "$manifest"; then
  echo "$kCommandName: the sweep's table could not be written" >&2
  search_status=$(slices_status "$complete" "${#entries[@]}" "${statuses[@]}" "$kExitOutputFailure")
fi
exit "$search_status"
