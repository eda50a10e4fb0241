#!/usr/bin/env bash
# Files survive what stops a program, on a real 80 x 25 terminal.
# 1. Under a small file-size limit (ulimit -f) an add of a customer kept by name fails to write
#    CUSTOMER.DAT: keepbook ends with a message and status 1 instead of dying by SIGXFSZ, the
#    terminal is back in its usual modes and every file is as before.
# 2. A journal of nothing but zeros left in the folder: keepbook says so, removes it and runs on.
#
# Usage: size_limit_tmux_test.sh KEEPBOOK SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

# The files but the journal (a running keepbook holds its own, made as it started).
snapshot() { (cd "$shop" && md5sum -- * | grep -v ' SHELFWARD.JNL$' | sort); }

# Runs the program under the limit and reports afterwards whether the terminal modes came back.
cat >"$TERM_TMP/limited.sh" <<'EOS'
before=$(stty -g)
ulimit -f 100
"$@"
status=$?
after=$(stty -g)
if [ "$before" = "$after" ]; then echo "MODES RESTORED, STATUS $status"; else echo "MODES CHANGED, STATUS $status"; fi
EOS

before=$(snapshot)
term_start kb "$shop" -t '2026-12-21 10:00:00' -- sh "$TERM_TMP/limited.sh" "$KEEPBOOK"
term_main_menu kb
term_type kb 1
term_wait kb "CUSTOMER MENU"
term_type kb 1
term_wait kb "SELECT 1 OR 2 ABOVE"
term_type kb 2
term_wait kb "ENTER FIRST NAME AND MIDDLE INITIAL:"
term_type kb "ANN"
term_keys kb Enter
term_wait kb "ENTER LAST NAME:"
term_type kb "BAKER"
term_keys kb Enter
term_wait kb "ENTER CUSTOMER DATA FOR NO TELEPHONE NUMBER"
# The form: the names kept, street, city, state, zip; then the two questions answered with Enter.
for text in "" "" "22 OAK AVE" "DAYTON" "OH" "45402" "" ""; do
  [ -n "$text" ] && term_type kb "$text"
  term_keys kb Enter
  sleep 0.1
done
# The name's home slot lies past the first 100 KiB of CUSTOMER.DAT: the record cannot be
# written there, and the operation rolls back.
term_wait kb "MODES RESTORED, STATUS 1" 20
term_wait kb "keepbook: cannot write CUSTOMER.DAT: File too large"
[ "$(snapshot)" = "$before" ] || term_fail "the failed add changed the folder"
[ ! -e "$shop/SHELFWARD.JNL" ] || term_fail "keepbook ended and left its journal"
term_stop kb

# --- A journal of nothing but zeros (a power cut before a new journal's first flush completed):
# keepbook says so, removes it and runs on, every other file untouched.
before=$(snapshot)
head -c 1048576 /dev/zero >"$shop/SHELFWARD.JNL"

term_start again "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_wait again "HELD NOTHING BUT ZEROS"
term_journal_holds_nothing "$shop" || term_fail "the journal of zeros is still there"
[ "$(snapshot)" = "$before" ] || term_fail "the start changed a file"
term_type again " "
term_main_menu again
term_type again 5
status=$(term_exit_status again 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
[ ! -e "$shop/SHELFWARD.JNL" ] || term_fail "a normal end left the journal"
echo "size limit and a journal of zeros: ok"
