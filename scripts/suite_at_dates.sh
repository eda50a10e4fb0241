#!/usr/bin/env bash
# Runs the whole test suite (an existing `make test` build) with the machine's clock moved to
# each date given, to show that no test depends on the day it runs: the clock is moved by
# preloading libfaketime with FAKETIME set directly (no wrapper, so nothing is left in /dev/shm).
#
# Usage: scripts/suite_at_dates.sh [BUILD-FOLDER] [DATE...]
#        DATE as 'YYYY-MM-DD hh:mm:ss'; default: 2027-01-03, 2028-02-29 and 2030-12-31 23:59.
set -u -o pipefail
build=$(realpath "${1:-build-test}")
shift || true
[ $# -gt 0 ] || set -- '2027-01-03 09:00:00' '2028-02-29 12:00:00' '2030-12-31 23:59:00'
lib=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$lib" ] || { echo "libfaketime is not installed (Debian package faketime)" >&2; exit 1; }
status=0
for when in "$@"; do
  echo "== the machine's clock at $when"
  # man-db's sandbox refuses the calls libfaketime makes at start (the package test runs man);
  # file times stay the machine's (NO_FAKE_STAT), as they are for the programs under test.
  (cd "$build" && env LD_PRELOAD="$lib" FAKETIME="@$when" MAN_DISABLE_SECCOMP=1 NO_FAKE_STAT=1 \
    ASAN_OPTIONS=verify_asan_link_order=0 ctest -j "$(nproc)" 2>&1 | tail -n 4) || status=1
done
exit $status
