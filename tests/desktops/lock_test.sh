#!/usr/bin/env bash
# Two runs of one suite's root: the second says it waits, and runs only once
# the first has ended; a run of another suite does not wait.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lock.sh"
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
roots=$work/roots

# Polls (bounded) until the command succeeds.
await() {
  for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done
  echo "lock_test: gave up waiting for: $*" >&2
  return 1
}

mkfifo "$work/go"
( hold_root_lock "$roots" trixie; echo first >>"$work/order"; read -r _ <"$work/go"; echo first-ends >>"$work/order" ) &
await grep -qs first "$work/order"
( hold_root_lock "$roots" trixie 2>"$work/said"; echo second >>"$work/order" ) &
( hold_root_lock "$roots" forky; echo other-suite >>"$work/order" ) &
await grep -qs other-suite "$work/order"
await grep -qs "another run is using the Debian trixie root" "$work/said"
if grep -qs second "$work/order"; then
  echo "lock_test: the second run did not wait for the first" >&2
  exit 1
fi
echo go >"$work/go"
await grep -qs second "$work/order"
order=$(grep -v other-suite "$work/order" | tr '\n' ' ')
[ "$order" = "first first-ends second " ] || { echo "lock_test: runs in the order: $order" >&2; exit 1; }
echo "lock_test: the second run waited for the first"
