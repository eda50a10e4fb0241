#!/usr/bin/env bash
# The sales-report menu of keepbook on a real 80 x 25 terminal, after two sales on two days
# (a cash sale on 12-20-2026 and one to JOHN SMITH on 12-21-2026, put in place by the fixture):
# the daily report for today and for the day before, the monthly and yearly reports on the
# screen and on the printer file LPT1, and the three invoice searches.
#
# Usage: reports_tmux_test.sh PATH-TO-KEEPBOOK PATH-TO-SETUP PATH-TO-FIXTURE HARNESS-FOLDER
set -u
. "$4/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
FIXTURE=$(term_program "$3") || exit 1
shop=$(term_shop "$SETUP") || exit 1
"$FIXTURE" "$shop" || term_fail "the fixture could not write the two sales"
stamp=$TERM_TMP/stamp
touch "$stamp"

menu() {  # back in the sales-report menu
  term_wait kb "PRESS THE NUMBER OF YOUR CHOICE"
  sleep 0.2
}

term_start kb "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_main_menu kb
term_type kb 4
menu

# Daily report: today, then the day before; a year of two digits is refused first.
term_type kb 1
term_wait kb "WHAT DATE DO YOU WANT TO SEE (IN THE FORM mm/dd/yyyy) ?"
term_lines kb "12/20/26"
term_wait kb "INVALID YEAR ENTERED-TRY AGAIN"
term_wait_gone kb "INVALID YEAR ENTERED-TRY AGAIN"
term_expect kb 1 "DAILY SALES REPORT"
term_lines kb "Today"
term_wait kb "DAILY SALES FOR  12-21-2026"
term_expect kb 6 ' $  100.00      $    8.00      $  108.00'
term_lines kb y
term_wait kb "DAILY SALES REPORT"
term_lines kb "12/20/2026"
term_wait kb "DAILY SALES FOR  12/20/2026"
term_expect kb 6 ' $   50.00      $    4.00      $   54.00'
term_lines kb n
term_wait kb "PRESS ANY KEY TO CONTINUE"
term_type kb z
menu

# Monthly report for December, shown and printed.
term_type kb 2
term_wait kb "WHAT MONTH DO YOU WANT TO SEE? ?"
term_lines kb december
term_lines kb 2026
term_wait kb "DAILY SALES FOR  december"
term_expect kb 5 'DEC 20         $   50.00         $    4.00       $   54.00'
term_expect kb 6 'DEC 21         $  100.00         $    8.00       $  108.00'
term_expect kb 8 'MONTHLY'
term_expect kb 9 'TOTAL          $  150.00         $   12.00       $  162.00'
term_wait kb "PRESS ANY KEY TO CONTINUE"
term_type kb z
term_wait kb "PRESS <P> TO SEND TO PRINTER?"
term_lines kb p
term_wait kb "DO YOU WANT TO SEE ANOTHER MONTH? Y OR N ?"
term_lines kb n
menu

# Yearly report, shown and printed.
term_type kb 3
term_wait kb "ENTER YEAR DESIRED( IN THE FORM yyyy)?"
term_lines kb 2026
term_wait kb "MONTHLY SALES FOR 2026"
term_expect kb 5 'DEC           $   150.00         $   12.00      $   162.00'
term_expect kb 7 'TOTAL         $   150.00         $   12.00      $   162.00'
term_lines kb ""
term_wait kb "PRESS <P> FOR HARDCOPY?"
term_lines kb P
term_wait kb "PRESS RETURN TO CONTINUE?"
term_lines kb ""
menu

expected=$TERM_TMP/LPT1.expected
{
  printf '%s\r\n' \
    "                    DAILY SALES FOR  december" "" \
    "               TOTAL              TOTAL        GRAND" \
    "               SALES               TAX         TOTAL" \
    "DEC 20         \$   50.00         \$    4.00       \$   54.00" \
    "DEC 21         \$  100.00         \$    8.00       \$  108.00" \
    "" "MONTHLY" \
    "TOTAL          \$  150.00         \$   12.00       \$  162.00"
  printf '\f\r\n'
  printf '%s\r\n' "" "" "                      MONTHLY SALES FOR 2026 " "" \
    "                 TOTAL              TOTAL          GRAND" \
    "                 SALES               TAX           TOTAL" \
    "DEC            \$  150.00         \$   12.00       \$  162.00" \
    "" \
    "TOTAL          \$  150.00         \$   12.00       \$  162.00"
} >"$expected"
cmp "$expected" "$shop/LPT1" || term_fail "LPT1: $(od -c "$shop/LPT1" | head -40)"

# Invoices by number: both.
term_type kb 4
term_wait kb "ENTER INVOICE NUMBER OR <RETURN> FOR ALL: ?"
term_lines kb ""
term_wait kb "SALES INVOICES BY NUMBER"
term_expect kb 4 ' 1001            12/20/2026  CASH CUSTOMER                           $  54.00'
term_expect kb 5 ' 1002            12/21/2026  JOHN SMITH                              $ 108.00'
term_expect kb 6 'PRESS RETURN TO CONTINUE?'
term_lines kb ""
menu

# Invoices by date: the day before.
term_type kb 5
term_wait kb "ENTER DATE DESIRED (IN THE FORM mm/dd/yyyy)?"
term_lines kb "12/20/2026"
term_wait kb "SALES INVOICES FOR 12/20/2026"
term_expect kb 4 '12/20/2026        1001       CASH CUSTOMER                           $  54.00'
term_expect kb 5 'PRESS RETURN TO CONTINUE?'
term_lines kb ""
menu

# Invoices by name: the customer on file, typed in lower case.
term_type kb 6
term_wait kb "ENTER THE LAST NAME"
term_lines kb smith
term_lines kb john
term_wait kb "INVOICE LIST FOR JOHN SMITH"
term_expect kb 4 ' 1002            12/21/2026       $ 108.00'
term_expect kb 5 'PRESS ANY KEY TO CONTINUE?'
term_lines kb ""
menu

term_type kb 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_type kb 5
term_wait kb "Thank you for using SHELFWARD"
# The reports only read: no data file has changed since the sales were put in.
[ -z "$(find "$shop" -newer "$stamp" -name '*.DAT')" ] || term_fail "a report wrote a data file"
echo "reports terminal test passed"
