#!/usr/bin/env bash
# firmcard on a real 80 x 25 terminal: set the company record in a folder without
# COMPANY.DAT, check the file byte for byte, then see it shown again and leave it unchanged.
#
# Usage: firmcard_tmux_test.sh PATH-TO-FIRMCARD HARNESS-FOLDER
set -u
. "$2/harness.sh"

FIRMCARD=$(term_program "$1") || exit 1
shop=$(term_shop) || exit 1
expected=$TERM_TMP/COMPANY.expected
# The flag of a record created by firmcard is a blank; each field is padded to its width.
printf ' %-50s%-25s%-20s%-20s%-10s%-14s' "ACME HARDWARE" "12 MAIN STREET" "SPRINGFIELD" "" \
  "45501" "(937) 555-0100" >"$expected"

term_start first "$shop" -- "$FIRMCARD"
term_wait first "Company Record Data Editor"
term_wait first "ARE ALL THE ABOVE CORRECT? Y OR N?"
term_expect first 8 "COMPANY NAME:"
term_type first "N"
term_keys first Enter
for value in "ACME HARDWARE" "12 MAIN STREET" "SPRINGFIELD" "" "45501" "(937) 555-0100"; do
  [ -n "$value" ] && term_type first "$value"
  term_keys first Enter
done
term_wait first "(937) 555-0100"
term_type first "Y"
term_keys first Enter
status=$(term_exit_status first 20) || exit 1
[ "$status" = 0 ] || term_fail "firmcard ended with status $status"
cmp "$expected" "$shop/COMPANY.DAT" ||
  term_fail "COMPANY.DAT: $(od -c "$shop/COMPANY.DAT" | head)"

# Started again it shows the stored record; "y" at once ends without writing.
term_start second "$shop" -- "$FIRMCARD"
term_wait second "ARE ALL THE ABOVE CORRECT? Y OR N?"
term_expect second 8 "COMPANY NAME: ACME HARDWARE"
term_expect second 9 "STREET ADDRESS:   12 MAIN STREET"
term_expect second 10 "CITY: SPRINGFIELD"
term_expect second 12 "ZIP CODE:   45501"
term_expect second 13 "TELEPHONE:     (937) 555-0100"
term_type second "y"
term_keys second Enter
status=$(term_exit_status second 20) || exit 1
[ "$status" = 0 ] || term_fail "firmcard ended with status $status"
cmp "$expected" "$shop/COMPANY.DAT" ||
  term_fail "COMPANY.DAT changed: $(od -c "$shop/COMPANY.DAT" | head)"

echo "firmcard terminal test passed"
