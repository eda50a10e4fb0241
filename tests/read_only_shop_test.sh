#!/usr/bin/env bash
# The modes of setup that only read (--check, --export, --backup) on a shop the user may read but
# not write: each runs, opens every file for reading only and leaves the folder exactly as it
# was (no lock file, no journal); a journal left there is named plainly instead of being read
# past. Root may write any folder, so as root the runs are made as the user nobody (setpriv);
# without setpriv the test is skipped (status 77).
#
# Usage: read_only_shop_test.sh SETUP
set -u
setup=$1
if [ "$(id -u)" = 0 ]; then
  command -v setpriv >/dev/null || { echo "SKIP: no setpriv to run as another user"; exit 77; }
  as_reader() { setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"; }
else
  as_reader() { "$@"; }
fi
scratch=$(mktemp -d)
trap 'chmod -R u+w "$scratch"; rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
failed=0
fail() { echo "FAIL: $*"; failed=1; }
export SHELFWARD_CLOCK='2026-12-21 10:00:00'
# The reader must reach the program too (its build folder may be the owner's alone).
as_reader test -x "$setup" || { echo "SKIP: $setup cannot be run as the reader"; exit 77; }

shop=$scratch/shop
"$setup" "$shop" >/dev/null || { echo "setup failed"; exit 1; }
mkdir -m 777 "$scratch/out"
listing() { (cd "$1" && ls -la --time-style=+%s . && md5sum ./*); }
chmod -R a-w "$shop"
before=$(listing "$shop")

out=$(as_reader "$setup" --check "$shop" 2>&1); rc=$?
[ $rc = 0 ] || fail "--check on a read-only shop: status $rc: $out"
out=$(as_reader "$setup" --export "$shop" "$scratch/out/csv" 2>&1); rc=$?
[ $rc = 0 ] || fail "--export of a read-only shop: status $rc: $out"
[ -f "$scratch/out/csv/stock_items.csv" ] || fail "--export wrote no stock_items.csv"
out=$(as_reader "$setup" --backup "$shop" "$scratch/out/b" 2>&1); rc=$?
[ $rc = 0 ] || fail "--backup of a read-only shop: status $rc: $out"
[ "$(listing "$shop")" = "$before" ] || fail "a reading mode changed the shop"

# A journal an interrupted program left: the reader cannot finish it, and says so.
chmod u+w "$shop"
printf 'SWJOURNL' >"$shop/SHELFWARD.JNL"
chmod a-w "$shop" "$shop/SHELFWARD.JNL"
for mode in --export --backup; do
  out=$(as_reader "$setup" $mode "$shop" "$scratch/out/j$mode" 2>&1); rc=$?
  [ $rc = 1 ] || fail "$mode with a journal in a read-only shop: status $rc"
  case $out in *"a journal of an interrupted operation is in $shop"*"as a user who may write"*) ;;
    *) fail "$mode with a journal said: $out" ;; esac
done
out=$(as_reader "$setup" --check "$shop" 2>&1); rc=$?
[ $rc = 1 ] || fail "--check with a journal: status $rc"
case $out in *"SHELFWARD.JNL: an interrupted operation is not finished yet"*) ;;
  *) fail "--check with a journal said: $out" ;; esac

# A journal of no operation (a till killed before its first change: its header, then zeros):
# the files are whole, and every reading mode reads past it.
chmod u+w "$shop" "$shop/SHELFWARD.JNL"
{ printf 'SWJOURNL\003\000\000\000\001\000\000\000'; head -c 4096 /dev/zero; } >"$shop/SHELFWARD.JNL"
chmod a-w "$shop" "$shop/SHELFWARD.JNL"
out=$(as_reader "$setup" --check "$shop" 2>&1); rc=$?
[ $rc = 0 ] || fail "--check with a journal of no operation: status $rc: $out"
out=$(as_reader "$setup" --backup "$shop" "$scratch/out/empty-journal" 2>&1); rc=$?
[ $rc = 0 ] || fail "--backup with a journal of no operation: status $rc: $out"

# An empty folder and a folder of other things: the check reports, and leaves them as they were.
mkdir -m 777 "$scratch/empty"
as_reader "$setup" --check "$scratch/empty" >/dev/null 2>&1
[ -z "$(ls -A "$scratch/empty")" ] || fail "--check left files in an empty folder: $(ls -A "$scratch/empty")"
exit $failed
