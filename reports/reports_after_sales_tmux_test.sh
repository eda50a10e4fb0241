#!/usr/bin/env bash
# The whole way from the counter to the reports on a real 80 x 25 terminal: two sales on two
# days through the point of sale (a cash sale on 12-20-2026, a sale to BOB SMITH, given by name,
# on 12-21-2026), then the daily, monthly and yearly reports and the searches by date and by
# name find them.
#
# Usage: reports_after_sales_tmux_test.sh KEEPBOOK SETUP SALE-FIXTURE HARNESS-FOLDER
set -u
. "$4/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
FIXTURE=$(term_program "$3") || exit 1
shop=$(term_shop "$SETUP") || exit 1
"$FIXTURE" "$shop" >/dev/null || term_fail "the sale fixture failed"

# One sale of BOLT-14 by sales person 1 at today's tax rate; the customer is cash (no last
# name) or given by last and first name. Ends back in the main menu.
sell() {  # NAME QUANTITY [LAST FIRST]
  local name=$1 quantity=$2
  term_type "$name" 3
  term_wait "$name" "ENTER SALESMAN ID NUMBER"
  term_lines "$name" 1
  term_wait "$name" "PRESS ENTER TO ACCEPT OR NEW TAX RATE"
  term_lines "$name" ""
  term_wait "$name" "OR ENTER RETURN FOR CUSTOMER WITHOUT TELEPHONE"
  term_lines "$name" ""
  term_wait "$name" "CUSTOMER NOT ON RECORD - ENTER LAST NAME OR"
  if [ $# -ge 4 ]; then
    term_lines "$name" "$3"
    term_wait "$name" "FIRST NAME:"
    term_lines "$name" "$4"
  else
    term_lines "$name" ""
  fi
  term_wait "$name" "NAME: "
  term_lines "$name" BOLT-14
  term_wait "$name" "ENTER NUMBER OF ITEMS"
  term_lines "$name" "$quantity"
  term_wait "$name" "IS THIS ENTRY CORRECT?"
  term_lines "$name" ""
  term_wait "$name" "ENTER STOCK NO., <N> TO STOP"
  term_lines "$name" N
  term_wait "$name" "IS THIS A TAX EXEMPT SALE?"
  term_lines "$name" ""
  term_wait "$name" "PRESS <P> TO PRINT INVOICE?"
  term_lines "$name" ""
  term_wait "$name" "IS THIS THE LAST SALE OF THE DAY?"
  term_lines "$name" Y
  term_wait "$name" "DAILY SALES TOTAL"
  term_wait "$name" "PRESS ANY KEY TO CONTINUE"
  term_type "$name" z
  term_wait "$name" "DO YOU WANT TO SEND TO PRINTER?"
  term_lines "$name" n
  term_wait "$name" "ENTER A NUMBER 1 THROUGH 5"
}

start() {  # NAME DATE: keepbook on that day, in its main menu
  term_start "$1" "$shop" -t "$2 10:00:00" -- "$KEEPBOOK"
  term_main_menu "$1"
}
leave() {  # NAME
  term_type "$1" 5
  term_wait "$1" "Thank you for using SHELFWARD"
  [ "$(term_exit_status "$1")" = 0 ] || term_fail "keepbook did not end with status 0"
  term_stop "$1"
}

start day1 2026-12-20
sell day1 4
leave day1

start day2 2026-12-21
sell day2 10 SMITH BOB
term_type day2 4
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"

# The daily report of today, then of yesterday.
term_type day2 1
term_wait day2 "WHAT DATE DO YOU WANT TO SEE"
term_lines day2 today
term_wait day2 "DAILY SALES FOR  12-21-2026"
today_line=$(term_row day2 6)
term_lines day2 y
term_wait day2 "WHAT DATE DO YOU WANT TO SEE"
term_lines day2 12/20/2026
term_wait day2 "DAILY SALES FOR  12/20/2026"
yesterday_line=$(term_row day2 6)
term_lines day2 n
term_wait day2 "PRESS ANY KEY TO CONTINUE"
term_type day2 z
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"
[ "$yesterday_line" = ' $    2.00      $    0.12      $    2.12' ] ||
  term_fail "12/20/2026 shows: $yesterday_line"
[ "$today_line" = ' $    4.00      $    0.24      $    4.24' ] || term_fail "today shows: $today_line"

# The month shows both days and their sum; the year shows December alone.
term_type day2 2
term_wait day2 "WHAT MONTH DO YOU WANT TO SEE?"
term_lines day2 DECEMBER
term_lines day2 2026
term_wait day2 "DAILY SALES FOR  DECEMBER"
term_expect day2 5 'DEC 20         $    2.00         $    0.12       $    2.12'
term_expect day2 6 'DEC 21         $    4.00         $    0.24       $    4.24'
term_expect day2 9 'TOTAL          $    6.00         $    0.36       $    6.36'
term_type day2 z
term_wait day2 "PRESS <P> TO SEND TO PRINTER?"
term_lines day2 ""
term_wait day2 "DO YOU WANT TO SEE ANOTHER MONTH?"
term_lines day2 n
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"

term_type day2 3
term_wait day2 "ENTER YEAR DESIRED"
term_lines day2 2026
term_wait day2 "MONTHLY SALES FOR 2026"
term_expect day2 5 'DEC           $     6.00         $    0.36      $     6.36'
term_lines day2 ""
term_wait day2 "PRESS <P> FOR HARDCOPY?"
term_lines day2 ""
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"

# The invoices of yesterday, and BOB SMITH's.
term_type day2 5
term_wait day2 "ENTER DATE DESIRED"
term_lines day2 12/20/2026
term_wait day2 "SALES INVOICES FOR 12/20/2026"
term_expect day2 4 '12/20/2026        1          CASH CUSTOMER                           $   2.12'
term_expect day2 5 'PRESS RETURN TO CONTINUE?'
term_lines day2 ""
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"

term_type day2 6
term_wait day2 "ENTER THE LAST NAME"
term_lines day2 smith
term_lines day2 bob
term_wait day2 "INVOICE LIST FOR BOB SMITH"
term_expect day2 4 ' 2               12/21/2026       $   4.24'
term_lines day2 ""
term_wait day2 "PRESS THE NUMBER OF YOUR CHOICE"
term_type day2 7
term_wait day2 "ENTER A NUMBER 1 THROUGH 5"
leave day2
echo "reports after sales terminal test passed"
