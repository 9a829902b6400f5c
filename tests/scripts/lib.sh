# The shell tests' common part, sourced by each after it has read its
# arguments (SCRIPTS_DIR first, as $scripts): a scratch directory removed at
# exit, with every background process the test put in started_pids stopped
# first, and the helpers that run a command and judge what it did.

scratch=$(mktemp -d)
started_pids=()
cleanup() {
  local pid
  for pid in "${started_pids[@]}"; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  rm -rf -- "$scratch"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Runs a command; its output (both streams) in $scratch/out, its status in status.
run() {
  status=0
  "$@" >"$scratch/out" 2>&1 || status=$?
}
# run-slices.sh ARGS..., under run.
run_slices() { run bash "$scripts/run-slices.sh" "$@"; }
expect_status() {
  ((status == $1)) || fail "$2: status $status, not $1: $(cat "$scratch/out")"
}
# says TEXT WHAT: the output of the last run holds TEXT.
says() {
  grep -qF -- "$1" "$scratch/out" || fail "$2: the output does not say '$1': $(cat "$scratch/out")"
}

# The last line "all done" with its newline.
ends_all_done() { [[ $(tail -c 10 -- "$1" && echo x) == $'\nall done\nx' ]]; }
