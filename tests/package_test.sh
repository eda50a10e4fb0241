#!/usr/bin/env bash
# The Debian package: built by CPack from this build, extracted into a scratch root, it holds
# the four programs (each answers --version) and their manual pages, and `man -l` renders every
# page without a warning. Status 77 (skipped) when a tool it needs is missing.
#
# Usage: package_test.sh BUILD-FOLDER
set -u
build=$(realpath "$1")
for tool in cpack dpkg-deb dpkg-shlibdeps man groff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libncursesw6*) ;; *) fail "Depends does not name ncursesw: $depends" ;; esac

root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for program in keepbook reproll firmcard setup; do
  [ -x "$root/usr/bin/$program" ] || { fail "usr/bin/$program missing"; continue; }
  "$root/usr/bin/$program" --version >/dev/null || fail "$program --version"
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || { fail "manual page $program.1.gz missing"; continue; }
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/warnings")
  [ -s "$scratch/warnings" ] && fail "$program.1: $(cat "$scratch/warnings")"
  case $text in *"EXIT STATUS"*"EXAMPLES"*) ;; *) fail "$program.1 lacks its sections" ;; esac
done
exit $failed
