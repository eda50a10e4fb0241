#!/usr/bin/env bash
# Captures the README's screens from the real programs: a demo shop made by setup --demo, then
# keepbook on an 80 x 25 terminal in tmux (under a fake clock, so the demo's month of sales is the
# one of the README): the main menu, the stock item form, a sale and the monthly sales report.
# The screens replace what stands between the markers "<!-- screens: begin -->" and
# "<!-- screens: end -->" in README.md.
#
# Usage: scripts/readme_screens.sh [BUILD-FOLDER]     (default: build, as `make build` makes it)
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build}")
. "$root/tests/terminal/harness.sh"
[ -x "$build/bin/keepbook" ] || term_fail "no programs in $build/bin (run make build first)"
now='2026-12-22 09:00:00'
shop=$TERM_TMP/shop
term_at "$now" "$build/bin/setup" --demo "$shop" >/dev/null || term_fail "setup --demo failed"

settle() { sleep 0.4; }
choose() { settle; term_type kb "$1"; }
answer() { settle; [ -n "$1" ] && term_type kb "$1"; term_keys kb Enter; }
# The screen as text: trailing blanks cut, the empty rows at the bottom dropped.
shot() { term_capture kb | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }

term_start kb "$shop" -t "$now" -- "$build/bin/keepbook"
term_wait kb "Inventory Control Program"
choose x
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
settle
main_menu=$(shot)

choose 2
term_wait kb "STOCK MENU"
choose 2
term_wait kb "ENTER STOCK NUMBER"
answer BOLT-14
term_wait kb "ARE THE ABOVE ENTRIES CORRECT (EXCEPT QUANITY)? Y OR N [Y]"
settle
stock_form=$(shot)
answer ""
term_wait kb "ARE THE ABOVE LOCATIONS CORRECT? Y OR N [Y]"
answer ""
term_wait kb "PRESS RETURN TO CONTINUE"
answer ""
term_wait kb "DO YOU WANT TO MODIFY PURCHASES (CHANGE QUANITY) NOW? Y OR N [N]"
answer ""
term_wait kb "STOCK MENU"
choose 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

choose 3
term_wait kb "ENTER SALESMAN ID NUMBER (ALL NUMBERS)"
answer 1
term_wait kb "CURRENT TAX RATE IS SET AT"
answer ""
term_wait kb "ENTER TELEPHONE NUMBER:"
term_type kb 5185550104
term_keys kb Enter
term_wait kb "NAME: JAMES BROWN"
for item in "PAINT-WHT 2" "ROLLER-9 1" "TRAY-9 1" "BOLT-14 12"; do
  term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
  answer "${item% *}"
  term_wait kb "ENTER NUMBER OF ITEMS"
  answer "${item#* }"
  term_wait kb "IS THIS ENTRY CORRECT? Y OR N [Y]"
  answer ""
done
term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
answer N
term_wait kb "IS THIS A TAX EXEMPT SALE? Y OR N [N]"
answer ""
term_wait kb "PRESS <P> TO PRINT INVOICE?"
settle
sale=$(shot)
answer ""
term_wait kb "IS THIS THE LAST SALE OF THE DAY? [N]"
answer y
term_wait kb "PRESS ANY KEY TO CONTINUE"
choose z
term_wait kb "DO YOU WANT TO SEND TO PRINTER? Y OR N ?"
answer n
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

choose 4
term_wait kb "PRESS THE NUMBER OF YOUR CHOICE"
choose 2
term_wait kb "WHAT MONTH DO YOU WANT TO SEE?"
answer november
answer 2026
term_wait kb "PRESS ANY KEY TO CONTINUE"
settle
report=$(shot)
choose z
term_wait kb "PRESS <P> TO SEND TO PRINTER?"
answer ""
term_wait kb "DO YOU WANT TO SEE ANOTHER MONTH? Y OR N ?"
answer n
term_wait kb "PRESS THE NUMBER OF YOUR CHOICE"
choose 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
choose 5

block() {  # TITLE TEXT
  printf '%s\n\n```text\n%s\n```\n\n' "$1" "$2"
}
screens=$TERM_TMP/screens.md
{
  echo "<!-- screens: begin (made by scripts/readme_screens.sh; do not edit by hand) -->"
  block "The main menu:" "$main_menu"
  block "The stock item form (2, then 2 CHANGE A STOCK ITEM):" "$stock_form"
  block "A sale to a customer found by telephone, before the invoice is printed:" "$sale"
  block "The monthly sales report (4, then 2):" "$report"
  echo "<!-- screens: end -->"
} >"$screens"
readme=$root/README.md
grep -q '^<!-- screens: begin' "$readme" || term_fail "README.md has no screens markers"
awk -v file="$screens" '
  /^<!-- screens: begin/ { while ((getline line < file) > 0) print line; skip = 1; next }
  /^<!-- screens: end -->/ { skip = 0; next }
  !skip { print }
' "$readme" >"$TERM_TMP/README.md" && cp "$TERM_TMP/README.md" "$readme"
echo "README.md: screens replaced"
