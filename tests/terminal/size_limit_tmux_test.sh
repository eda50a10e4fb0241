#!/usr/bin/env bash
# Files survive what stops a program, on a real 80 x 25 terminal.
# 1. Under a small file-size limit (ulimit -f) an add of a customer kept by name fails to write
#    CUSTOMER.DAT: keepbook ends with a message and status 1 instead of dying by SIGXFSZ, the
#    terminal is back in its usual modes and every file is as before.
# 2. A journal of an interrupted operation left in the folder: keepbook rolls it back at start,
#    says so and names the file it put back, then runs on.
#
# Usage: size_limit_tmux_test.sh KEEPBOOK SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

snapshot() { (cd "$shop" && md5sum -- * | sort); }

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
term_stop kb

# --- A journal left behind: TAX.INI's old content kept, the file changed since.
# Entry 'S' (a settings file's old content), name, offset 0, the content, FNV-1a of the entry.
journal=$TERM_TMP/journal
{
  printf 'SWJOURNL\001\000\000\000\000\000\000\000'
  printf 'S\007\000TAX.INI\000\000\000\000\000\000\000\000\006\000\000\000 .06\r\n'
} >"$journal.entry"
head -c 16 "$journal.entry" >"$journal"
tail -c +17 "$journal.entry" >"$journal.body"
hash=2166136261
for byte in $(od -An -v -tu1 "$journal.body"); do
  hash=$(( ((hash ^ byte) * 16777619) & 0xFFFFFFFF ))
done
cat "$journal.body" >>"$journal"
printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $((hash & 255)) $((hash >> 8 & 255)) \
  $((hash >> 16 & 255)) $((hash >> 24 & 255)))" >>"$journal"
cp "$journal" "$shop/SHELFWARD.JNL"
printf ' .09\r\n' >"$shop/TAX.INI"

term_start again "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_wait again "AN OPERATION THAT WAS INTERRUPTED HAS BEEN ROLLED BACK."
term_wait again "TAX.INI"
[ "$(od -An -c "$shop/TAX.INI" | tr -d ' ')" = ".06\r\n" ] || term_fail "TAX.INI was not put back"
[ ! -e "$shop/SHELFWARD.JNL" ] || term_fail "the journal is still there"
term_type again " "
term_main_menu again
term_type again 5
status=$(term_exit_status again 20) || exit 1
[ "$status" = 0 ] || term_fail "keepbook ended with status $status"
echo "size limit and start-up rollback: ok"
