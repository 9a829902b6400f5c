# shellcheck shell=bash
# Sourced by the slice scripts: finds one of the project's programs, asks a
# searcher for its slice plan, runs a slice under a lock on its log, scans the
# logs of a search, and turns what they hold into the scripts' exit status.
#
# find_program NAME_OR_PATH SCRIPTS_DIR
#   prints the program's absolute path, or fails with a message on stderr.
# A path (anything with a slash) is taken as it is. A bare name is looked for
# next to the scripts (SCRIPTS_DIR itself, then the bin/ of an installed tree,
# where the scripts live in PREFIX/share/collide128/), then in the repository's
# release build tree, then on PATH.

find_program() {
  local name=$1 scripts_dir=$2 candidate
  if [[ $name == */* ]]; then
    if [[ -f $name && -x $name ]]; then
      realpath -- "$name"
      return 0
    fi
    echo "not an executable program: $name" >&2
    return 1
  fi
  if [[ ! $name =~ ^[A-Za-z0-9_][A-Za-z0-9_.+-]*$ ]]; then
    echo "not a program name: $name" >&2
    return 1
  fi
  for candidate in "$scripts_dir/$name" \
                   "$scripts_dir/../../bin/$name" \
                   "$scripts_dir/../build/linux-release/core/$name" \
                   "$scripts_dir/../build/linux-release/report/$name"; do
    if [[ -f $candidate && -x $candidate ]]; then
      realpath -- "$candidate"
      return 0
    fi
  done
  if candidate=$(command -v -- "$name") && [[ -f $candidate && -x $candidate ]]; then
    realpath -- "$candidate"
    return 0
  fi
  echo "cannot find $name: not next to $scripts_dir, not in its build tree (build/linux-release), not on PATH" >&2
  return 1
}

# Exit statuses of run-slices.sh and of the Slurm report job (one rule, see
# slices_status), and of every slice script for a bad command line.
readonly kSlicesComplete=0     # every slice complete, the verdict like an ideal hash
readonly kSlicesNoVerdict=1    # bad or unreadable logs, or no report at all
readonly kSlicesFail=2         # far more collisions than an ideal hash, complete or not
readonly kSlicesOutputFailure=3
readonly kSlicesIncomplete=4   # a slice cut short, missing or not started; the verdict so far like an ideal hash
readonly kSlicesUsage=64       # a bad command line of the script
# A searcher's status for its own bad command line.
readonly kSearcherUsageStatus=2
# take_slice_log's status when the log is left alone: none of a
# searcher's own statuses (0 to 3, or 128 and up for a signal).
readonly kSliceLockedStatus=75

# plan_name PROGRAM N
#   checks N against the searcher with the plan line of slice 0 (one line at
#   any N, nothing allocated) and prints the searcher's own name from it.
#   Returns kSlicesUsage when the searcher refuses N or prints no plan line.
plan_name() {
  local program=$1 n=$2 first status
  first=$("$program" --slice "0/$n" --plan)
  status=$?
  if ((status != 0)); then
    echo "$program --slice 0/$n --plan failed (status $status)" >&2
    ((status == kSearcherUsageStatus)) && return "$kSlicesUsage"
    return "$kSlicesNoVerdict"
  fi
  if [[ ! $first =~ ^slice\ 0/$n\ of\ ([A-Za-z0-9_.+-]+):\ keys\ [0-9]+\ to\ [0-9]+\ of\ [0-9]+\ \([0-9]+\ keys\)$ ]]; then
    echo "$program does not plan slices (its --slice 0/$n --plan printed: $first)" >&2
    return "$kSlicesUsage"
  fi
  printf '%s\n' "${BASH_REMATCH[1]}"
}

# A log is complete when its last line is "all done" with its newline: the
# searcher's last line, whole. "all done" without the newline was cut short.
readonly kCompleteEnd=$'\nall done\n'

# log_is_complete LOG
log_is_complete() {
  local end
  [[ -f $1 ]] || return 1
  end=$(tail -c "${#kCompleteEnd}" -- "$1" && echo x) || return 1
  [[ $end == "${kCompleteEnd}x" ]]
}

# scan_logs DIR NAME N OUT
#   one pass over the logs NAME.slice-K-of-N.log in DIR (0 <= K < N; other
#   files are left out). Writes OUT/complete, the K of every complete log in
#   ascending order, and OUT/present, the name of every log there is in the
#   order of K; sets scan_complete and scan_present to their counts.
#   One tail reads the ends of thousands of logs (a process for each log would
#   take half an hour for a million logs); the names are ours, so tail's
#   "==> NAME <==" headers cannot be confused with the few bytes it prints.
# shellcheck disable=SC2034 # scan_* are read by the caller
scan_logs() {
  local dir=$1 name=$2 n=$3 out=$4
  [[ $dir == /* ]] || dir=./$dir  # cd reads "-" as OLDPWD, even after --
  rm -f -- "$out/complete.unsorted" "$out/present.unsorted" || return "$kSlicesNoVerdict"
  # shellcheck disable=SC2016 # the inner sh expands them
  (cd -- "$dir" && find . -maxdepth 1 -name "$name.slice-*-of-$n.log" -xtype f -printf '%f\0' |
    xargs -0 -r sh -c 'tail -v -c "$0" -- "$@"; echo' "${#kCompleteEnd}") |
    awk -v prefix="==> $name.slice-" -v suffix="-of-$n.log <==" -v n="$n" \
      -v complete_end="$kCompleteEnd" -v complete="$out/complete.unsorted" -v present="$out/present.unsorted" '
      # Between two headers: the last bytes of a log and the newline that
      # tail (or the echo after it) puts before the next header.
      function judge() {
        if (k != "" && body == complete_end "\n") print k > complete
        k = ""
      }
      {
        if (index($0, prefix) == 1 && substr($0, length($0) - length(suffix) + 1) == suffix) {
          middle = substr($0, length(prefix) + 1, length($0) - length(prefix) - length(suffix))
          if (middle ~ /^(0|[1-9][0-9]*)$/ && middle + 0 < n + 0) {
            judge()
            k = middle
            body = ""
            print k > present
            next
          }
        }
        body = body $0 "\n"
      }
      END { judge() }' || return "$kSlicesNoVerdict"
  touch -- "$out/complete.unsorted" "$out/present.unsorted" || return "$kSlicesNoVerdict"
  sort -n -o "$out/complete" -- "$out/complete.unsorted" &&
    sort -n -- "$out/present.unsorted" | awk -v p="$name.slice-" -v s="-of-$n.log" '{ print p $0 s }' >"$out/present" ||
    return "$kSlicesNoVerdict"
  scan_complete=$(wc -l <"$out/complete") && scan_present=$(wc -l <"$out/present") || return "$kSlicesNoVerdict"
}

# slices_status REPORT_STATUS COMPLETE N
#   prints the exit status of a sliced search from collide_report's status
#   over its logs and the number of complete slices of N.
slices_status() {
  case $1 in
    0) if (($2 == $3)); then echo "$kSlicesComplete"; else echo "$kSlicesIncomplete"; fi ;;
    2) echo "$kSlicesFail" ;;
    3) echo "$kSlicesOutputFailure" ;;
    *) echo "$kSlicesNoVerdict" ;;
  esac
}

# take_slice_log K N LOG
#   makes LOG this shell's to write slice K of N into, under an exclusive lock
#   (flock): opens it without truncation, locks it, and only then empties it,
#   and sets slice_log_fd to the locked descriptor. The searcher is then run
#   with it as its standard output (and slice_log_fd closed for it), so the
#   lock holds for as long as the searcher runs, even after whatever started
#   it is gone (kill -9). Returns kSliceLockedStatus, leaving the log as it
#   is, when another searcher holds it (with a line on standard error) or
#   when it became complete meanwhile; kSlicesNoVerdict when it cannot be
#   opened.
# shellcheck disable=SC2034 # slice_log_fd is the caller's
take_slice_log() {
  local k=$1 n=$2 log=$3
  exec {slice_log_fd}>>"$log" || return "$kSlicesNoVerdict"
  if ! flock -n "$slice_log_fd"; then
    echo "slice $k/$n: $log is being written by another searcher (it holds the lock): left alone" >&2
    exec {slice_log_fd}>&-
    return "$kSliceLockedStatus"
  fi
  if log_is_complete "$log"; then
    exec {slice_log_fd}>&-
    return "$kSliceLockedStatus"
  fi
  : >"$log" || return "$kSlicesNoVerdict"
}

# log_dir_path DIR
#   makes DIR and prints its absolute path: a name such as "-" or one that
#   starts with "-" is then never read as an option or as cd's "-", and
#   CDPATH plays no part.
log_dir_path() {
  mkdir -p -- "$1" || return "$kSlicesNoVerdict"
  realpath -- "$1" || return "$kSlicesNoVerdict"
}

# take_value "$@": the value of the option in front, given as "--NAME VALUE"
# or "--NAME=VALUE"; sets value, and value_shift to the arguments it took.
# shellcheck disable=SC2034 # both are read by the caller
take_value() {
  if [[ $1 == *=* ]]; then
    value=${1#*=}
    value_shift=1
  elif (($# >= 2)); then
    value=$2
    value_shift=2
  else
    return 1
  fi
}
