#!/usr/bin/env bash
# One program per data folder, on a real 80 x 25 terminal: while keepbook runs, a second keepbook
# and a reproll on the same folder are refused with a message naming the folder, end with status
# 1 and change nothing, while setup's reading modes (--check, --export, --backup) run beside it
# and create nothing in the folder; once keepbook has ended, reproll starts.
#
# Usage: one_writer_tmux_test.sh KEEPBOOK REPROLL SETUP HARNESS-FOLDER
set -u
. "$4/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
REPROLL=$(term_program "$2") || exit 1
SETUP=$(term_program "$3") || exit 1
shop=$(term_shop "$SETUP") || exit 1

snapshot() { (cd "$shop" && md5sum -- * | sort); }

term_start kb "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_wait kb "Inventory Control Program"
before=$(snapshot)

for program in "$KEEPBOOK" "$REPROLL"; do
  name=$(basename "$program")
  term_start "second-$name" "$shop" -- "$program"
  status=$(term_exit_status "second-$name" 20) || exit 1
  [ "$status" = 1 ] || term_fail "a second $name ended with status $status, not 1"
  term_wait "second-$name" "another SHELFWARD program is using the data folder"
  screen=$(term_capture "second-$name" | tr -d '\n')
  case $screen in
    *"$shop"*) ;;
    *) term_fail "the refusal of $name does not name the folder $shop" ;;
  esac
  [ "$(snapshot)" = "$before" ] || term_fail "the refused $name changed the folder"
  # Nothing of the terminal's modes changed: the pane's shell sees a sane terminal.
  term_stop "second-$name"
done

# The reading modes read beside it, between its operations.
out=$("$SETUP" --check "$shop" 2>&1) || term_fail "setup --check beside keepbook: $out"
out=$("$SETUP" --export "$shop" "$TERM_TMP/csv" 2>&1) || term_fail "setup --export beside keepbook: $out"
[ -f "$TERM_TMP/csv/invoices.csv" ] || term_fail "setup --export beside keepbook wrote no invoices.csv"
out=$("$SETUP" --backup "$shop" "$TERM_TMP/backup" 2>&1) || term_fail "setup --backup beside keepbook: $out"
[ "$(snapshot)" = "$before" ] || term_fail "a reading mode beside keepbook changed the folder"

# The first program ends; the folder is free again.
term_type kb x
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_type kb 5
status=$(term_exit_status kb 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
term_start after "$shop" -- "$REPROLL"
term_wait after "SALES PERSON DATA ENTRY MENU"
term_type after 4
status=$(term_exit_status after 20) || exit 1
[ "$status" = 0 ] || term_fail "reproll after keepbook ended with status $status"
echo "one writer per folder: ok"
