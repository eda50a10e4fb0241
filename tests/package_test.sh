#!/usr/bin/env bash
# The Debian package, made by CPack from an optimised build and extracted into a scratch root:
# lintian finds nothing to report (when lintian is installed); it holds the four programs (each
# answers --version), stripped and hardened (checked string functions, stack canaries, a
# position-independent program with its relocations made at start and then read-only), their
# manual pages, which `man -l` renders without a warning, and the copyright and the changelog.
# `cmake --install` of the same build installs stripped programs too.
#
# The package is never made from a sanitizer build: BUILD is the optimised build to package
# (make test builds it first). Status 77 (skipped) when a tool it needs or that build is missing.
#
# Usage: package_test.sh BUILD
set -u
build=$(realpath -m "$1")
for tool in cpack cmake dpkg-deb dpkg-shlibdeps man groff readelf gzip; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -f "$build/CPackConfig.cmake" ] ||
  { echo "SKIP: no optimised build in $build (make build makes one)"; exit 77; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cache() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
case $(cache CMAKE_BUILD_TYPE) in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) fail "$build is a $(cache CMAKE_BUILD_TYPE) build, not an optimised one" ;;
esac
[ "$(cache SHELFWARD_SANITIZE)" = ON ] && fail "$build is built with the sanitizers"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$(ls "$scratch"/out/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "FAIL: no .deb made"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libncursesw6*) ;; *) fail "Depends does not name ncursesw: $depends" ;; esac
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in *@localhost* | *.localdomain*) fail "Maintainer $maintainer" ;; esac
version=$(dpkg-deb -f "$deb" Version)

if command -v lintian >/dev/null; then
  # Every tag of the errors and warnings; information tags are not faults.
  lintian --tag-display-limit 0 "$deb" >"$scratch/lintian" 2>/dev/null
  grep -E '^[EW]: ' "$scratch/lintian" && fail "lintian reports the lines above"
else
  echo "lintian is not installed: the package is not checked by it"
fi

# A program file: stripped of its symbols, its debug sections and the compiler's notes, with
# all its relocations made at start (BIND_NOW), read-only after (RELRO), position-independent,
# stack canaries and at least one checked (fortified) library call.
check_program() {
  local file=$1 name=$2
  local kept dynamic symbols
  kept=$(readelf -S --wide "$file" | grep -oE ' \.(symtab|debug_[a-z_]+|comment) ' | tr -d '\n')
  dynamic=$(readelf -d "$file")
  symbols=$(readelf --dyn-syms --wide "$file")
  [ -z "$kept" ] || fail "$name is not stripped: it keeps$kept"
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name is not bind-now"
  grep -qE '\(FLAGS_1\).*PIE' <<<"$dynamic" || fail "$name is not position-independent"
  readelf -l --wide "$file" | grep -q GNU_RELRO || fail "$name has no read-only relocations"
  grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack canaries"
  grep -v ' __stack_chk_fail' <<<"$symbols" | grep -qE ' __[a-z0-9_]+_chk(@|$)' ||
    fail "$name calls no checked (fortified) function"
}

# A .gz file Debian keeps: compressed with -9 and without a name or a time stamp.
check_gzip() {
  local file=$1 header
  header=$(od -An -tx1 -N10 "$file" | tr -d ' \n')
  # id 1f8b, method 08, flags 00 (no name), time 00000000, extra flags 02 (best compression)
  case $header in 1f8b08000000000002*) ;; *) fail "${file#"$root"/} compressed as $header" ;; esac
}

root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x"; exit 1; }
for program in keepbook reproll firmcard setup; do
  [ -x "$root/usr/bin/$program" ] || { fail "usr/bin/$program missing"; continue; }
  "$root/usr/bin/$program" --version >/dev/null || fail "$program --version"
  check_program "$root/usr/bin/$program" "usr/bin/$program"
  page=$root/usr/share/man/man1/$program.1.gz
  [ -f "$page" ] || { fail "manual page $program.1.gz missing"; continue; }
  check_gzip "$page"
  text=$(MANWIDTH=80 man --warnings -l "$page" 2>"$scratch/warnings")
  [ -s "$scratch/warnings" ] && fail "$program.1: $(cat "$scratch/warnings")"
  case $text in *"EXIT STATUS"*"EXAMPLES"*) ;; *) fail "$program.1 lacks its sections" ;; esac
  width=$(MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | LC_ALL=C.UTF-8 wc -L)
  [ "$width" -le 80 ] || fail "$program.1 runs to $width columns"
done

doc=$root/usr/share/doc/shelfward
if [ -f "$doc/copyright" ] && [ ! -L "$doc/copyright" ]; then
  head -1 "$doc/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in the machine-readable format"
else
  fail "usr/share/doc/shelfward/copyright missing"
fi
if [ -f "$doc/changelog.gz" ]; then
  check_gzip "$doc/changelog.gz"
  gzip -dc "$doc/changelog.gz" | head -1 | grep -q "^shelfward ($version) " ||
    fail "the changelog's latest entry is not version $version"
else
  fail "usr/share/doc/shelfward/changelog.gz missing"
fi

# A plain `cmake --install`, no --strip asked for.
cmake --install "$build" --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log"; fail "cmake --install"; }
for program in keepbook reproll firmcard setup; do
  check_program "$scratch/prefix/bin/$program" "cmake --install: bin/$program"
done
exit $failed
