#!/usr/bin/env bash
# The customer menu of keepbook on a real 80 x 25 terminal: add a customer by telephone and one
# by name, list them by name on the screen, print their mailing labels and check the printer
# file LPT1 byte for byte.
#
# Usage: customers_tmux_test.sh PATH-TO-KEEPBOOK PATH-TO-SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

term_start kb "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_main_menu kb
term_type kb 1
term_wait kb "CUSTOMER MENU"

# By telephone: the template takes the ten digits key by key.
term_phone_customer kb 2125551234 "(212) 555-1234" \
  "JOHN Q" "SMITH" "1 MAIN ST" "SPRINGFIELD" "IL" "62701" "" ""

# By name: no telephone.
term_type kb 1
term_wait kb "SELECT 1 OR 2 ABOVE"
term_type kb 2
term_wait kb "ENTER FIRST NAME AND MIDDLE INITIAL:"
term_lines kb "ANN"
term_wait kb "ENTER LAST NAME:"
term_lines kb "BAKER"
term_wait kb "ENTER CUSTOMER DATA FOR NO TELEPHONE NUMBER"
term_lines kb "" "" "22 OAK AVE" "DAYTON" "OH" "45402" "" ""
term_wait kb "CUSTOMER MENU"

# The list by name on the screen, every bound left at its default.
term_type kb 5
term_wait kb "PRINT MENU"
term_type kb 1
term_wait kb "NAME SEARCH INFORMATION"
term_wait kb "Press ENTER to send to monitor"
term_lines kb "" "" "" "" "" "" "" "" ""
term_wait kb "NO MORE RECORDS - PRESS RETURN TO CONTINUE"
screen=$(term_capture kb)
case "$screen" in
  *"ANN BAKER"*"JOHN Q SMITH"*) ;;
  *) term_fail "the list by name does not show ANN BAKER before JOHN Q SMITH" ;;
esac
term_keys kb Enter
term_wait kb "CUSTOMER MENU"

# Mailing labels by name to the printer.
term_type kb 5
term_wait kb "PRINT MENU"
term_type kb 2
term_wait kb "Press ENTER to send to monitor"
term_lines kb "P" "" "" "" "" "" "" "" ""
term_wait kb "NO MORE RECORDS - PRESS RETURN TO CONTINUE"
term_keys kb Enter
term_wait kb "CUSTOMER MENU"

expected=$TERM_TMP/LPT1.expected
# Six lines a label: a blank, the name, the street in its 18 characters, the city line, two blanks.
label() { printf ' \r\n%s\r\n%-18s\r\n%s\r\n \r\n \r\n' "$1" "$2" "$3"; }
{
  label "ANN BAKER" "22 OAK AVE" "DAYTON, OH  45402"
  label "JOHN Q SMITH" "1 MAIN ST" "SPRINGFIELD, IL  62701"
} >"$expected"
cmp "$expected" "$shop/LPT1" || term_fail "LPT1: $(od -c "$shop/LPT1" | head -20)"

term_type kb 9
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_type kb 5
term_wait kb "Thank you for using SHELFWARD"
echo "customer terminal test passed"
