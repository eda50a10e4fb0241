#!/usr/bin/env bash
# Real keepbook tills at once on one database shop, each in a terminal of its own (80 x 25) and
# a folder of its own made with setup --database, each with its clock fixed: 2 and then 8 tills.
# Each till adds customers by telephone whose numbers all share one home slot (and one by name,
# all of one last name), then sells the same few items to its own customers, found by telephone
# and by name at the sale, until the items are gone: a line refused with "NOT ENOUGH INVENTORY-"
# is entered again with what is left, and a close refused because another till sold the goods
# meanwhile is given up; neither stops the till. Afterwards: setup --check is clean; every
# customer is found by its key and listed in the name index; each item's on hand is its start
# less what the stored invoices sold, and nothing is left; invoice numbers are all different and
# are those the tills showed, with the totals they showed; each day's totals are the sum of that
# day's invoices.
#
# Usage: tills_tmux_test.sh KEEPBOOK SETUP TILLS-FIXTURE HARNESS-FOLDER
# The private cluster of the test run is named by SHELFWARD_TEST_PG (tests/database/pg_cluster.sh).
set -u
. "$4/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
FIXTURE=$(term_program "$3") || exit 1
if [ ! -s "${SHELFWARD_TEST_PG:-/nonexistent}" ]; then
  echo "no test server: $(cat "${SHELFWARD_TEST_PG:-/nonexistent}.why" 2>/dev/null)"
  exit 77
fi
command -v psql >/dev/null || { echo "psql is not installed"; exit 77; }
host=$(cat "$SHELFWARD_TEST_PG")
db=tills$$
admin() { psql -X -q -h "$host" -U shelfward -d postgres -c "$1" >/dev/null; }
sql() { psql -X -A -t -q -v ON_ERROR_STOP=1 -h "$host" -U shelfward -d "$db" -c "$1"; }
admin "CREATE DATABASE $db" || term_fail "could not make the database $db"
trap 'admin "DROP DATABASE IF EXISTS $db WITH (FORCE)"; _term_cleanup' EXIT
conninfo="host=$host user=shelfward dbname=$db"

# The shop: made as a folder, stocked, and copied into the database. Each round sells items of
# its own: the first round's are gone before the second begins.
items=(A B C)  # the n-th item of a round costs n dollars
declare -A start=([1]=12 [2]=40)
folder=$TERM_TMP/folder
mkdir "$folder"
term_at '2026-12-21 09:00:00' "$SETUP" "$folder" >/dev/null || term_fail "setup failed"
for r in 1 2; do
  "$FIXTURE" stock "$folder" "${start[$r]}" "${items[@]/#/R$r-}" || term_fail "stocking failed"
done
term_at '2026-12-21 09:00:00' "$SETUP" --to-database "$conninfo" "$folder" >/dev/null ||
  term_fail "setup --to-database failed"

# Waits up to SECS seconds until one of the TEXTs is on the screen of NAME; _hit is the number
# (from 0) of the first one found.
wait_any() {
  local name=$1 secs=$2 waited=0 screen i
  shift 2
  for (( ; ; )); do
    screen=$(term_capture "$name")
    for ((i = 1; i <= $#; i++)); do
      if grep -qF -- "${!i}" <<<"$screen"; then
        _hit=$((i - 1))
        return
      fi
    done
    [ "$waited" -lt $((secs * 10)) ] || term_fail "waited ${secs}s in $name for any of: $*"
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Types TEXT and Enter into NAME (TEXT empty: Enter alone). Keys typed ahead wait for the program
# in order; none is dropped on the way.
enter() {
  [ -n "$2" ] && term_type "$1" "$2"
  term_keys "$1" Enter
}

W=40  # seconds a till may take for a step: 8 tills under the sanitizers share two cores

phone_of() {  # ROUND TILL N: the N-th telephone number of a till, all of one home slot
  echo $((2125550000 + ((($1 - 1) * 8 + $2 - 1) * 2 + $3) * 2003))
}

# One till's whole visit: its customers, its sales, its end. What it did goes to its log:
#   C PHONE LAST FIRST       a customer added ("-" for one kept by name)
#   S NUMBER TOTAL DAY Q...  a sale stored, with the quantity of each item
#   X                        a sale refused at its close (another till sold the goods)
#   E                        a line refused at its entry
drive_till() {  # ROUND TILL DAY
  local r=$1 t=$2 day=$3 name=r$1t$2 log=$TERM_TMP/r$1t$2.log
  local c p sale=0 i q avail lines number total
  # Run in a subshell of its own: a failure shows this till's screen alone.
  _term_sessions=("$name")
  term_main_menu "$name" "$W"
  term_type "$name" 1
  term_wait "$name" "CUSTOMER MENU" "$W"
  for c in 0 1; do
    p=$(phone_of "$r" "$t" "$c")
    term_phone_customer "$name" "$p" "(${p:0:3}) ${p:3:3}-${p:6:4}" \
      ANN "R${r}T${t}C$c" "R${r}T${t}C$c ELM ST" ALBANY NY 12207 "" ""
    echo "C $p R${r}T${t}C$c ANN" >>"$log"
  done
  term_type "$name" 1
  term_wait "$name" "SELECT 1 OR 2 ABOVE" "$W"
  term_type "$name" 2
  term_wait "$name" "ENTER FIRST NAME AND MIDDLE INITIAL:" "$W"
  term_lines "$name" "R${r}T$t"
  term_wait "$name" "ENTER LAST NAME:" "$W"
  term_lines "$name" JONES
  term_wait "$name" "ENTER CUSTOMER DATA FOR NO TELEPHONE NUMBER" "$W"
  term_lines "$name" "" "" "R${r}T$t OAK ST" TROY NY 12180 "" ""
  term_wait "$name" "CUSTOMER MENU" "$W"
  echo "C - JONES R${r}T$t" >>"$log"
  term_type "$name" 9
  term_wait "$name" "ENTER A NUMBER 1 THROUGH 5" "$W"

  term_type "$name" 3
  term_wait "$name" "ENTER SALESMAN ID NUMBER (ALL NUMBERS)" "$W"
  enter "$name" 1
  for (( ; ; sale++)); do
    [ "$sale" -lt 30 ] || term_fail "$name: the items are not gone after 30 sales"
    term_wait "$name" "CURRENT TAX RATE IS SET AT" "$W"
    term_keys "$name" Enter
    term_wait "$name" "ENTER TELEPHONE NUMBER:" "$W"
    # The sale's customer, in turn: by the first, the second telephone number, by name.
    c=$((sale % 3))
    if [ "$c" -lt 2 ]; then
      p=$(phone_of "$r" "$t" "$c")
      term_type "$name" "$p"
      term_keys "$name" Enter
      wait_any "$name" "$W" "NAME: ANN R${r}T${t}C$c" "CUSTOMER NOT ON RECORD"
      [ "$_hit" = 0 ] || term_fail "$name: customer $p is not found by telephone at the sale"
    else
      term_keys "$name" Enter
      term_wait "$name" "CUSTOMER NOT ON RECORD - ENTER LAST NAME OR" "$W"
      enter "$name" JONES
      term_wait "$name" "FIRST NAME:" "$W"
      enter "$name" "R${r}T$t"
      wait_any "$name" "$W" "ADDRESS: R${r}T$t OAK ST TROY, NY 12180" "ADDRESS:  ,"
      [ "$_hit" = 0 ] || term_fail "$name: customer JONES R${r}T$t is not found by name at the sale"
    fi
    # A line of each item; one refused is entered again with what is left (a line of 0, said
    # to be wrong, takes the refused one off the screen), until nothing is left.
    lines=0
    local -a sold=()
    for i in "${!items[@]}"; do
      sold[i]=0
      q=$((1 + (t + sale + i) % 3))
      while [ "$q" -gt 0 ]; do
        # Typed at once: the first key cuts short the pause before the stock-number prompt.
        enter "$name" "R$r-${items[i]}"
        term_wait "$name" "ENTER NUMBER OF ITEMS" "$W"
        enter "$name" "$q"
        wait_any "$name" "$W" "IS THIS ENTRY CORRECT? Y OR N [Y]" "NOT ENOUGH INVENTORY-"
        if [ "$_hit" = 0 ]; then
          enter "$name" ""
          sold[i]=$q
          lines=$((lines + 1))
          break
        fi
        avail=$(term_row "$name" 20 | sed -n 's/.*NOT ENOUGH INVENTORY- *\([0-9]*\) .*/\1/p')
        [ -n "$avail" ] || term_fail "$name: no quantity in the shortage: $(term_row "$name" 20)"
        echo E >>"$log"
        enter "$name" 0  # cuts the shortage's notice short
        term_wait "$name" "IS THIS ENTRY CORRECT? Y OR N [Y]" "$W"
        enter "$name" N
        q=$avail
      done
    done
    enter "$name" N
    term_wait "$name" "IS THIS A TAX EXEMPT SALE? Y OR N [N]" "$W"
    enter "$name" ""
    wait_any "$name" "$W" "PRESS <P> TO PRINT INVOICE?" "THE SALE COULD NOT BE STORED"
    if [ "$_hit" = 0 ]; then
      number=$(term_row "$name" 1 | sed -n 's/^INVOICE NO\. *\([0-9]*\) .*/\1/p')
      total=$(term_row "$name" 22 | sed -n 's/.*GRAND TOTAL *\$ *\([0-9.]*\).*/\1/p')
      [ -n "$number" ] && [ -n "$total" ] || term_fail "$name: no invoice number or total shown"
      echo "S $number $total $day ${sold[*]}" >>"$log"
      enter "$name" ""
    else
      term_row "$name" 21 | grep -qF "NOT ENOUGH INVENTORY-" ||
        term_fail "$name: the sale was refused for another reason: $(term_row "$name" 21)"
      echo X >>"$log"
      term_type "$name" x  # gives the sale up
    fi
    term_wait "$name" "IS THIS THE LAST SALE OF THE DAY? [N]" "$W"
    # A sale that found nothing left is the last.
    [ "$lines" -gt 0 ] || break
    enter "$name" ""
    term_wait "$name" "PRESS <ESC> TO CHANGE SALESMAN" "$W"
    term_type "$name" x
  done
  enter "$name" y
  term_wait "$name" "PRESS ANY KEY TO CONTINUE" "$W"
  term_type "$name" x
  term_wait "$name" "DO YOU WANT TO SEND TO PRINTER? Y OR N ?" "$W"
  enter "$name" ""
  term_wait "$name" "ENTER A NUMBER 1 THROUGH 5" "$W"
  term_type "$name" 5
  local status
  status=$(term_exit_status "$name" "$W") || exit 1
  [ "$status" = 0 ] || term_fail "$name: keepbook ended with status $status"
}

# What the stored invoices and the logs of the tills of rounds 1..R say, checked.
check_shop() {  # ROUND
  local r=$1 till=$TERM_TMP/r1t1 faults
  faults=$(term_at '2026-12-23 09:00:00' "$SETUP" --check "$till" 2>&1) ||
    term_fail "setup --check after round $r: $faults"
  [ -z "$faults" ] || term_fail "setup --check after round $r: $faults"
  cat "$TERM_TMP"/r*t*.log >"$TERM_TMP/all.log"
  grep '^C ' "$TERM_TMP/all.log" | cut -d' ' -f2- >"$TERM_TMP/customers"
  local added
  added=$(wc -l <"$TERM_TMP/customers")
  [ "$added" = $((r == 1 ? 6 : 30)) ] || term_fail "round $r: $added customers added"
  "$FIXTURE" find "$till" "$TERM_TMP/customers" >"$TERM_TMP/found" ||
    term_fail "customers lost after round $r: $(cat "$TERM_TMP/found")"
  [ "$(sql "SELECT count(*) FROM shelfward.customers WHERE last_name <> ''")" = "$added" ] ||
    term_fail "round $r: the customers view does not hold the $added customers"

  # The invoices: the numbers and totals the tills showed, each number once.
  grep '^S ' "$TERM_TMP/all.log" | awk '{printf "%d|%.2f\n", $2, $3}' | sort >"$TERM_TMP/shown"
  sql "SELECT invoice_number || '|' || to_char(total, 'FM999990.00') FROM shelfward.invoices" |
    sort >"$TERM_TMP/stored"
  [ -s "$TERM_TMP/stored" ] || term_fail "round $r: no invoice stored"
  cmp -s "$TERM_TMP/shown" "$TERM_TMP/stored" ||
    term_fail "round $r: the invoices stored are not those the tills showed:" \
      "$(diff "$TERM_TMP/shown" "$TERM_TMP/stored")"
  local repeated
  repeated=$(cut -d'|' -f1 "$TERM_TMP/stored" | uniq -d)
  [ -z "$repeated" ] || term_fail "round $r: invoice numbers repeated: $repeated"
  # Each total is the lines' prices (n dollars the n-th item).
  awk '/^S / { t = 0; for (i = 5; i <= NF; i++) t += $i * (i - 4);
               if (sprintf("%.2f", t) != sprintf("%.2f", $3)) print }' "$TERM_TMP/all.log" \
    >"$TERM_TMP/wrong"
  [ ! -s "$TERM_TMP/wrong" ] || term_fail "round $r: totals not their lines': $(cat "$TERM_TMP/wrong")"

  # Each day's totals: the sum of that day's invoices, as the views and as the tills showed.
  local days_stored days_shown days_invoices
  days_stored=$(sql "SELECT day || ' ' || to_char(total, 'FM999990.00') FROM shelfward.day_totals
                     WHERE total <> 0 ORDER BY day")
  days_invoices=$(sql "SELECT sale_date || ' ' || to_char(sum(total), 'FM999990.00')
                       FROM shelfward.invoices GROUP BY sale_date HAVING sum(total) <> 0
                       ORDER BY sale_date")
  days_shown=$(awk '/^S / { s[$4] += $3 } END { for (d in s) printf "%s %.2f\n", d, s[d] }' \
    "$TERM_TMP/all.log" | sort)
  [ "$days_stored" = "$days_invoices" ] && [ "$days_stored" = "$days_shown" ] ||
    term_fail "round $r: day totals $days_stored; the invoices' $days_invoices; shown $days_shown"

  # Each item: its start less what the stored invoices sold; nothing left, never below zero.
  local round i sold on_hand
  for ((round = 1; round <= r; round++)); do
    for i in "${!items[@]}"; do
      sold=$(awk -v n=$((5 + i)) '/^S / { s += $n } END { print s + 0 }' \
        "$TERM_TMP"/r"$round"t*.log)
      on_hand=$(sql "SELECT on_hand FROM shelfward.items WHERE stock_number = 'R$round-${items[i]}'")
      [ "$on_hand" = $((start[$round] - sold)) ] ||
        term_fail "round $r: R$round-${items[i]} has $on_hand on hand; ${start[$round]} less $sold sold"
      [ "$on_hand" = 0 ] || term_fail "round $r: R$round-${items[i]} not sold down to nothing"
    done
  done
}

round() {  # ROUND TILLS
  local r=$1 tills=$2 t began=$SECONDS
  local -a pids=()
  for ((t = 1; t <= tills; t++)); do
    mkdir "$TERM_TMP/r${r}t$t"
    term_at '2026-12-21 09:00:00' "$SETUP" --database "$conninfo" "$TERM_TMP/r${r}t$t" \
      >/dev/null || term_fail "setup --database for till $t of round $r failed"
  done
  # Every till starts at once; tills 1 and 2 sell on 21 December, 3 and 4 on the 22nd, and so on.
  local -a days=()
  for ((t = 1; t <= tills; t++)); do
    days[t]=2026-12-2$((1 + (t - 1) / 2 % 2))
    term_start "r${r}t$t" "$TERM_TMP/r${r}t$t" -t "${days[t]} 10:00:00" -- "$KEEPBOOK"
  done
  for ((t = 1; t <= tills; t++)); do
    drive_till "$r" "$t" "${days[t]}" 2>"$TERM_TMP/r${r}t$t.err" &
    pids+=($!)
  done
  local failed=""
  for ((t = 1; t <= tills; t++)); do
    if ! wait "${pids[t - 1]}"; then
      failed+=" $t"
      cat "$TERM_TMP/r${r}t$t.err" >&2
    fi
  done
  if [ -n "$failed" ]; then
    echo "FAILED: round $r: tills$failed (see above)" >&2
    exit 1
  fi
  for ((t = 1; t <= tills; t++)); do term_stop "r${r}t$t"; done
  # Somewhere a till was refused goods another had sold: at a line or at a close.
  grep -qs '^[EX]' "$TERM_TMP"/r"$r"t*.log || term_fail "round $r: no till ran out of goods"
  check_shop "$r"
  echo "round $r: $tills tills, $(cat "$TERM_TMP"/r"$r"t*.log | grep -c '^S') sales stored," \
    "$(cat "$TERM_TMP"/r"$r"t*.log | grep -c '^X') refused at the close," \
    "$(cat "$TERM_TMP"/r"$r"t*.log | grep -c '^E') lines refused, $((SECONDS - began)) s"
}

round 1 2
round 2 8
echo "database tills terminal test passed"
