#!/usr/bin/env bash
# reproll on a real 80 x 25 terminal: add a sales person (with a typing slip erased by
# Backspace) to a folder without SALESMAN.DAT, rename them, and check the file byte for byte;
# then a file that cannot be opened.
#
# Usage: reproll_tmux_test.sh PATH-TO-REPROLL HARNESS-FOLDER
set -u
. "$2/harness.sh"

REPROLL=$(term_program "$1") || exit 1


free() { printf '\377%100s' ''; }
used() { printf '\000%-99s ' "$1"; }

shop=$(term_shop) || exit 1
term_start reproll "$shop" -- "$REPROLL"
term_wait reproll "SALES PERSON DATA ENTRY MENU"
term_expect reproll 9 "SELECT A NUMBER 1 TO 4"

# Add number 3: the created file grows to three records, the first two free.
term_keys reproll 1
term_wait reproll "ADD SALESMAN DATA ENTRY"
term_expect reproll 7 "ENTER SALESMAN NUMBER (1 TO  99 ):"
term_type reproll "3"
term_keys reproll Enter
term_wait reproll "ENTER SALESMAN NAME"
term_type reproll "JANX"
term_keys reproll BSpace
term_type reproll "E DOE"
term_keys reproll Enter
term_wait reproll "DO YOU WANT TO ENTER ANOTHER SALEMAN NUMBER ?"
term_expect reproll 8 "ENTER SALESMAN NAME  JANE DOE"
term_type reproll "N"
term_keys reproll Enter
term_wait reproll "SALES PERSON DATA ENTRY MENU"
cmp <(free; free; used "JANE DOE") "$shop/SALESMAN.DAT" ||
  term_fail "SALESMAN.DAT after the add: $(od -c "$shop/SALESMAN.DAT" | head)"

# Modify it: the stored name is shown, a new one typed and confirmed.
term_keys reproll 2
term_wait reproll "MODIFY SALESMAN DATA ENTRY"
term_type reproll "3"
term_keys reproll Enter
term_wait reproll "IS THIS NAME CORRECT? Y OR N?"
term_expect reproll 8 "JANE DOE"
term_type reproll "n"
term_keys reproll Enter
term_type reproll "JANE ROE"
term_keys reproll Enter
term_wait reproll "JANE ROE"
term_type reproll "Y"
term_keys reproll Enter
term_wait reproll "SALES PERSON DATA ENTRY MENU"

term_keys reproll 4
status=$(term_exit_status reproll 20) || exit 1
[ "$status" = 0 ] || term_fail "reproll ended with status $status"
cmp <(free; free; used "JANE ROE") "$shop/SALESMAN.DAT" ||
  term_fail "SALESMAN.DAT at the end: $(od -c "$shop/SALESMAN.DAT" | head)"

# A SALESMAN.DAT that cannot be opened ends the program with a plain report on a restored
# terminal.
broken=$TERM_TMP/broken
mkdir -p "$broken/SALESMAN.DAT"
cat >"$TERM_TMP/report.sh" <<'WRAP'
"$@" 2>report.txt
echo "STATUS $?"
cat report.txt
WRAP
term_start broken "$broken" -- sh "$TERM_TMP/report.sh" "$REPROLL"
term_wait broken "SALES PERSON DATA ENTRY MENU"
term_keys broken 1
term_wait broken "STATUS 1"
term_wait broken "reproll: cannot open SALESMAN.DAT"
term_wait_gone broken "SALES PERSON DATA ENTRY MENU"

echo "reproll terminal test passed"
