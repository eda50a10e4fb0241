#!/usr/bin/env bash
# A program killed after an operation it completed, on a real 80 x 25 terminal: the operation
# is in the journal SHELFWARD.JNL, so even when its writes never reached the disk (a power cut:
# the files are put back to their bytes before the operation by hand) the next start makes it
# again, silently, and the folder passes the integrity check. A program that ends normally
# leaves no journal (a running one holds its own, made as it started).
#
# Usage: killed_tmux_test.sh KEEPBOOK SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

files="CUSTOMER.DAT CUSTNAME.INX CUSTCITY.INX CUSTSTAT.INX CUSTZIP.INX CUSTPHON.INX CUSTREC.INX"
mkdir -p "$TERM_TMP/before" "$TERM_TMP/after"
for f in $files; do cp "$shop/$f" "$TERM_TMP/before/$f"; done

term_start kb "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_main_menu kb
term_type kb 1
term_wait kb "CUSTOMER MENU"
term_phone_customer kb 2125551234 "(212) 555-1234" \
  "JOHN Q" "SMITH" "1 MAIN ST" "SPRINGFIELD" "IL" "62701" "" ""
term_journal_holds_nothing "$shop" && term_fail "the journal holds no add while keepbook runs"
kill -KILL "$(term_pid kb keepbook)"
term_exit_status kb 10 >/dev/null || exit 1
term_stop kb

# The power cut: none of the add's writes reached the disk.
for f in $files; do
  cp "$shop/$f" "$TERM_TMP/after/$f"
  cp "$TERM_TMP/before/$f" "$shop/$f"
done
cmp -s "$shop/CUSTOMER.DAT" "$TERM_TMP/after/CUSTOMER.DAT" && term_fail "the add changed nothing"

term_start again "$shop" -t '2026-12-21 10:05:00' -- "$KEEPBOOK"
term_main_menu again
term_capture again | grep -q "ROLLED BACK" && term_fail "a completed add was reported as rolled back"
# The journal there now is the till's own, made as it started: the one left behind is gone.
term_journal_holds_nothing "$shop" || term_fail "the journal left behind is still there after the start"
for f in $files; do
  cmp -s "$shop/$f" "$TERM_TMP/after/$f" || term_fail "$f is not as the add left it"
done
term_type again 5
status=$(term_exit_status again 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
[ ! -e "$shop/SHELFWARD.JNL" ] || term_fail "a normal end left the journal"
"$SETUP" --check "$shop" >"$TERM_TMP/check.txt" || term_fail "setup --check: $(cat "$TERM_TMP/check.txt")"
echo "killed after an add, made again at the next start: ok"
