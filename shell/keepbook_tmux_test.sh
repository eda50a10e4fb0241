#!/usr/bin/env bash
# keepbook on a real 80 x 25 terminal under a fixed clock: the title page, the main menu with a
# ticking clock, each sub-menu and back, keys that do nothing, the shell escape, the farewell;
# then a shop without TAX.INI, and the once-a-year question on New Year's day.
#
# Usage: keepbook_tmux_test.sh PATH-TO-KEEPBOOK PATH-TO-SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

term_start kb "$shop" -t '2026-12-21 12:30:00' -- "$KEEPBOOK"
term_wait kb "Inventory Control Program"
term_expect kb 6 "                   ☼☼☼☼☼☼☼☼☼☼"
term_expect kb 8 "                   ☼                SHELFWARD"
# A key cuts the title page short.
term_type kb x
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_wait kb "12-21-2026"
term_wait kb "12:30:"
first=$(term_row kb 19)
case "$first" in
  "12-21-2026                   12:30:"*" AM"*) ;;
  *) term_fail "clock line: '$first'" ;;
esac
sleep 2.2
[ "$(term_row kb 19)" != "$first" ] || term_fail "the clock does not tick: '$first'"

# Keys in no row of the table and the trapped Ctrl+C change nothing.
term_type kb 6a
term_keys kb F1 Up C-c
sleep 0.5
term_expect kb 13 "  ENTER A NUMBER 1 THROUGH 5"
[ -n "$(term_pid kb keepbook)" ] || term_fail "keepbook ended on a key that does nothing"

for menu in "1 CUSTOMER MENU 9" "2 STOCK MENU 7" "4 SALES REPORT MENU 7"; do
  set -- $menu
  term_type kb "$1"
  term_wait kb "$2 $3"
  term_wait kb "12-21-2026"
  term_type kb "${@: -1}"
  term_wait kb "ENTER A NUMBER 1 THROUGH 5"
done

term_keys kb Escape
term_wait kb "Type EXIT to return to SHELFWARD"
term_type kb "echo SHELL-IS-HERE"
term_keys kb Enter
term_wait kb "SHELL-IS-HERE"
term_type kb "exit"
term_keys kb Enter
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

term_type kb 5
term_wait kb "Thank you for using SHELFWARD"
term_expect kb 11 "                     Thank you for using SHELFWARD"
status=$(term_exit_status kb 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
term_stop kb

# A shop without TAX.INI: the three fatal lines after the title page, then the end.
rm "$shop/TAX.INI"
term_start notax "$shop" -t '2026-12-21 12:30:00' -- "$KEEPBOOK"
term_wait notax "Inventory Control Program"
term_type notax x
term_wait notax "Fatal error - file not found"
term_expect notax 5 "Fatal error - file not found"
term_expect notax 6 "Run SETUP program again to properly install SHELFWARD"
term_expect notax 7 "Returning to dos prompt......"
sleep 3
term_expect notax 5 "Fatal error - file not found"
status=$(term_exit_status notax 20) || exit 1
[ "$status" = 1 ] || term_fail "keepbook ended with status $status after the fatal lines"
term_stop notax
term_at '2026-12-21 12:31:00' "$SETUP" "$shop" >/dev/null

# New Year's day: the year question; "y" creates Y2027.DAT and rewrites SALES.INI.
term_start newyear "$shop" -t '2027-01-02 09:00:00' -- "$KEEPBOOK"
term_wait newyear "Inventory Control Program"
# No key this time: a key that cut the title page short would be the first of the answer.
term_wait newyear "DO YOU WANT TO CREATE ONE NOW? Y OR N ?" 15
term_type newyear y
term_keys newyear Enter
term_wait newyear "ENTER A NUMBER 1 THROUGH 5"
[ "$(stat -c %s "$shop/Y2027.DAT")" = 9150 ] || term_fail "Y2027.DAT is not 366 records of 25 bytes"
[ "$(od -An -c "$shop/SALES.INI" | tr -s ' ')" = " 2 0 2 7 \r \n" ] ||
  term_fail "SALES.INI: $(od -c "$shop/SALES.INI")"
term_type newyear 5
status=$(term_exit_status newyear 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
echo "keepbook terminal test passed"
