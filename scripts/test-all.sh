#!/usr/bin/env bash
# Builds every configuration and runs every test: Linux release, Linux with
# AddressSanitizer and UndefinedBehaviorSanitizer, the ThreadSanitizer run of
# the search core, and the Windows build with its tests under Wine; then the
# install rules and both packages (scripts/test-packages.sh).
# Warnings are errors here. Exits nonzero on the first real failure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/install-deps.sh

jobs=$(nproc)
# Wine: a prefix of our own, created once; its first start is noisy, so its
# chatter goes to a log file and only a failure is shown.
export WINEPREFIX="$root/build/wineprefix"
export WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$root/build"
  if ! wineboot --init >"$root/build/wineboot.log" 2>&1; then
    cat "$root/build/wineboot.log"
    echo "wineboot failed" >&2
    exit 1
  fi
  wineserver --wait || true
fi

run_preset() {
  local preset=$1
  shift
  echo "=== $preset: configure, build, test"
  cmake --preset "$preset" -DPROJECT_WARNINGS_AS_ERRORS=ON >"$root/build/configure-$preset.log" 2>&1 ||
    { cat "$root/build/configure-$preset.log"; return 1; }
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" "$@"
}

mkdir -p build
run_preset linux-release
run_preset linux-debug
# The search core under ThreadSanitizer: the lock-free table and the output lock.
run_preset linux-tsan -L tsan
run_preset windows
# What a user installs: cmake --install, the Debian package, the Windows zip.
echo "=== install and packages"
bash scripts/test-packages.sh
wineserver -k 2>/dev/null || true
echo "=== all configurations passed"
