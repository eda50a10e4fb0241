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
  # Lines longer than 80 columns wrapped on the terminal.
  wide=$("$program" --help | awk 'length($0) > 80')
  [ -z "$wide" ] || fail "$name --help has lines over 80 columns: $wide"
  # Into a full device the answer is lost: that is a failure, said on stderr.
  for option in --help --version; do
    if [ -w /dev/full ]; then
      out=$("$program" $option 2>&1 >/dev/full); rc=$?
      [ $rc = 1 ] || fail "$name $option > /dev/full: status $rc"
      case $out in "$name: cannot write the "*"No space left on device"*) ;;
        *) fail "$name $option > /dev/full said: $out" ;; esac
    fi
  done
  out=$("$program" --no-such-option 2>&1 >/dev/null); rc=$?
  [ $rc = 2 ] || fail "$name --no-such-option: status $rc"
  case $out in *"'--no-such-option'"*) ;; *) fail "$name did not name the option: $out" ;; esac
done
out=$("${@: -1}" --bogus shop 2>&1); rc=$?
[ $rc = 2 ] || fail "setup --bogus shop: status $rc"
# keepbook in a folder that is no shop ends, and leaves the folder as it found it.
mkdir not-a-shop
(cd not-a-shop && SHELFWARD_CLOCK='2026-12-21 10:00:00' TERM=dumb "$1" </dev/null >/dev/null 2>&1)
left=$(ls -A not-a-shop)
[ -z "$left" ] || fail "keepbook left files in a folder that is no shop: $left"
rmdir not-a-shop
left=$(ls -A)
[ -z "$left" ] || fail "files were created: $left"
exit $failed
