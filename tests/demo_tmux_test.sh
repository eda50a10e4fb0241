#!/usr/bin/env bash
# `make demo` in a fresh folder holding only the Makefile, with the programs already built (the
# build step itself is left out: -o build): it makes demo-shop/ with setup --demo and starts
# keepbook in it. On a real 80 x 25 terminal: the main menu, a page of the stock list with the
# demo's items, a sale of two items to a demo customer found by telephone, and the daily report
# of yesterday with the figures the demo's month of sales stored.
#
# Usage: demo_tmux_test.sh SOURCE-FOLDER BUILD-FOLDER HARNESS-FOLDER
set -u
. "$3/harness.sh"
command -v make >/dev/null || { echo "make is not installed"; exit 77; }

SOURCE=$(realpath "$1")
BUILD=$(realpath "$2")
fresh=$TERM_TMP/fresh
mkdir -p "$fresh"
cp "$SOURCE/Makefile" "$fresh/"
now='2026-12-22 09:00:00'

# The demo is the same on the same day: a second one, exported, gives yesterday's figures.
term_at "$now" "$BUILD/bin/setup" --demo "$TERM_TMP/twin" >/dev/null ||
  term_fail "setup --demo failed"
"$BUILD/bin/setup" --export "$TERM_TMP/twin" "$TERM_TMP/csv" >/dev/null || term_fail "export failed"
IFS=, read -r _ sales tax total < <(grep '^2026-12-21,' "$TERM_TMP/csv/day_totals.csv")
total=${total%$'\r'}  # CSV rows end with CR LF
[ -n "$total" ] || term_fail "no day totals for 12-21-2026 in the demo"

choose() {  # NAME KEY: a menu choice, once the menu has settled (a menu forgets keys typed ahead)
  sleep 0.3
  term_type "$1" "$2"
}

lines() {  # NAME TEXT...: each text typed and ended with Enter, once the prompt has settled
  local name=$1
  shift
  for text in "$@"; do
    sleep 0.3
    [ -n "$text" ] && term_type "$name" "$text"
    term_keys "$name" Enter
    sleep 0.1
  done
}

term_start kb "$fresh" -t "$now" -- make --no-print-directory -o build demo "BUILD=$BUILD"
term_wait kb "Inventory Control Program" 60
choose kb x
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_expect kb 1 "  SHELFWARD  -  INVENTORY CONTROL AND POINT OF SALE"
[ -f "$fresh/demo-shop/STOCK.DAT" ] || term_fail "make demo made no demo-shop/"

# A page of the stock list by stock number, on the screen.
choose kb 2
term_wait kb "STOCK MENU"
choose kb 4
term_wait kb "INVENTORY LIST MENU"
choose kb 2
term_wait kb "TO SEND INVENTORY LIST TO PRINTER PRESS <P>?"
lines kb ""
term_wait kb "STOCK LIST BY STOCK NUMBER"
term_wait kb "HEX NUT 1/4"
term_wait kb "UNIT OF MEASURE: EACH"
term_wait kb "PRESS <RETURN) TO SEE NEXT PAGE"
term_keys kb Escape
term_wait kb "STOCK MENU"
choose kb 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

# A sale of two items to MARY JOHNSON, found by her telephone number.
choose kb 3
term_wait kb "POINT OF SALE TRANSACTION"
term_expect kb 1 "                                CORNER HARDWARE"
term_wait kb "ENTER SALESMAN ID NUMBER (ALL NUMBERS)"
lines kb 2
term_wait kb "CURRENT TAX RATE IS SET AT  .06"
lines kb ""
term_wait kb "ENTER TELEPHONE NUMBER:"
term_type kb 5185550101
term_keys kb Enter
term_wait kb "NAME: MARY JOHNSON"
term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
lines kb hammer-16
term_wait kb "ENTER NUMBER OF ITEMS"
lines kb 1
term_wait kb "IS THIS ENTRY CORRECT? Y OR N [Y]"
lines kb ""
term_wait kb "TOTAL:      14.99"
term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
lines kb TAPE-25
term_wait kb "ENTER NUMBER OF ITEMS"
lines kb 2
term_wait kb "IS THIS ENTRY CORRECT? Y OR N [Y]"
lines kb ""
term_wait kb "TOTAL:      34.97"
term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
lines kb N
term_wait kb "IS THIS A TAX EXEMPT SALE? Y OR N [N]"
lines kb ""
term_wait kb "PRESS <P> TO PRINT INVOICE?"
term_wait kb "GRAND TOTAL   \$  37.07"
lines kb ""
term_wait kb "IS THIS THE LAST SALE OF THE DAY? [N]"
lines kb y
term_wait kb "DAILY SALES TOTAL"
term_wait kb "12-22-2026     \$   34.97         \$    2.10       \$   37.07"
term_wait kb "PRESS ANY KEY TO CONTINUE"
choose kb z
term_wait kb "DO YOU WANT TO SEND TO PRINTER? Y OR N ?"
lines kb n
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

# The daily report of yesterday, the last day of the demo's month of sales.
choose kb 4
term_wait kb "PRESS THE NUMBER OF YOUR CHOICE"
choose kb 1
term_wait kb "WHAT DATE DO YOU WANT TO SEE (IN THE FORM mm/dd/yyyy) ?"
lines kb "12/21/2026"
term_wait kb "DAILY SALES FOR  12/21/2026"
row=$(term_row kb 6)
for figure in "$sales" "$tax" "$total"; do
  case $row in *" $figure"*) ;; *) term_fail "row 6 '$row' lacks $figure" ;; esac
done
lines kb n
term_wait kb "PRESS ANY KEY TO CONTINUE"
choose kb z
term_wait kb "PRESS THE NUMBER OF YOUR CHOICE"
choose kb 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
choose kb 5
[ "$(term_exit_status kb 20)" = 0 ] || term_fail "make demo did not end with status 0"
