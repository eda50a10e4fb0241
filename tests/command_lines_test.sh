#!/usr/bin/env bash
# The command line of each program: --help and --version answer and end with status 0, an
# unknown option is refused by name with status 2, and none of them creates a file in the
# folder it runs in (setup --help once installed a shop in a folder named "--help").
#
# Usage: command_lines_test.sh KEEPBOOK REPROLL FIRMCARD SETUP
set -u
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

for program in "$@"; do
  name=$(basename "$program")
  out=$("$program" --help 2>&1); rc=$?
  [ $rc = 0 ] || fail "$name --help: status $rc"
  case $out in "usage: $name"*) ;; *) fail "$name --help printed: $out" ;; esac
  out=$("$program" --version 2>&1); rc=$?
  [ $rc = 0 ] || fail "$name --version: status $rc"
  case $out in "$name (SHELFWARD) "[0-9]*) ;; *) fail "$name --version printed: $out" ;; esac
  out=$("$program" --no-such-option 2>&1 >/dev/null); rc=$?
  [ $rc = 2 ] || fail "$name --no-such-option: status $rc"
  case $out in *"'--no-such-option'"*) ;; *) fail "$name did not name the option: $out" ;; esac
done
out=$("${@: -1}" --bogus shop 2>&1); rc=$?
[ $rc = 2 ] || fail "setup --bogus shop: status $rc"
left=$(ls -A)
[ -z "$left" ] || fail "files were created: $left"
exit $failed
