#!/usr/bin/env bash
# The stock menu of keepbook on a real 80 x 25 terminal: add an item with two price breaks, a
# purchase lot and a location; list it on the screen and on the printer file; run the inventory
# summary on the screen.
#
# Usage: stock_tmux_test.sh PATH-TO-KEEPBOOK PATH-TO-SETUP HARNESS-FOLDER
set -u
. "$3/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
shop=$(term_shop "$SETUP") || exit 1

expect_screen() {  # NAME PATTERN WHAT: the screen must match the glob PATTERN
  local screen
  screen=$(term_capture "$1")
  # shellcheck disable=SC2053
  [[ $screen == $2 ]] || term_fail "$3"
}

term_start kb "$shop" -t '2026-12-21 10:00:00' -- "$KEEPBOOK"
term_main_menu kb
term_type kb 2
term_wait kb "STOCK MENU"

# Add A-100: two breaks (10 and 20), three prices, unit EACH.
term_type kb 1
term_wait kb "A D D   S T O C K"
term_lines kb "a-100"
term_wait kb "INFORMATION ON STOCK NUMBER a-100"
term_lines kb "GARDEN HOSE" "4" "2"
term_wait kb "SECOND PRICE BREAK POINT"
term_lines kb "10" "12.5" "20" "11" "9.75"
term_wait kb "IS THIS ITEM AN ASSEMBLY? Y OR N [N]"
expect_screen kb "*PRICE FOR 10 - 19  QUANITY*PRICE FOR 20 - UP QUANITY*" \
  "the form does not label the ranges of the two breaks"
# The frame is drawn with the box glyphs.
expect_screen kb "*╒═*╤*╕*╞═*╧*╡*╘═*╛*" "the item form has no frame"
term_lines kb "" ""
term_wait kb "ARE THE ABOVE ENTRIES CORRECT (EXCEPT QUANITY)? Y OR N [Y]"
term_lines kb ""
term_wait kb "DO YOU WANT TO WRITE THIS RECORD TO DISK? Y OR N [N]"
term_lines kb "Y"
term_wait kb "SELECT THE UNIT OF MEASURE"
term_type kb 1
term_wait kb "UNIT OF MEASURE ENTERED IS EACH"
term_wait kb "NO LOCATIONS FOR THIS STOCK ITEM LISTED"
term_lines kb "Y" "shed" "14" "N" ""
term_wait kb "DO YOU WANT TO ADD PURCHASES NOW? Y OR N [N]"
term_lines kb "Y"
term_wait kb "INVENTORY ON HAND PURCHASE RECORD"
term_lines kb "A"
term_wait kb "ENTER PURCHASE DATE"
term_lines kb "03/15/26" "8.5" "14" ""
term_wait kb "PRESS ANY KEY TO CONTINUE"
term_lines kb ""
term_wait kb "STOCK MENU"

# The inventory list on the screen, in stock-number order (the index is rebuilt first).
term_type kb 4
term_wait kb "INVENTORY LIST MENU"
term_wait kb "12-21-2026"
term_type kb 2
term_wait kb "TO SEND INVENTORY LIST TO PRINTER PRESS <P>"
term_lines kb ""
term_wait kb "PRESS ANY KEY TO CONTINUE"
term_expect kb 5 "A-100      GARDEN HOSE                     1- 9          10 - 19           14"
term_expect kb 6 '                                         $12.50        $11.00'
term_expect kb 8 "LOCATION: SHED                            20 -UP"
term_expect kb 9 "UNIT OF MEASURE: EACH                     \$9.75"
term_keys kb Enter
term_wait kb "STOCK MENU"

# The same list on the printer.
term_type kb 4
term_wait kb "INVENTORY LIST MENU"
term_type kb 1
term_wait kb "TO SEND INVENTORY LIST TO PRINTER PRESS <P>"
term_lines kb "p"
term_wait kb "STOCK MENU"
expected=$TERM_TMP/LPT1.expected
{
  printf '%s\r\n' "                          STOCK LIST BY STOCK NUMBER" " " \
    " STOCK        ITEM                     PRICES                        INVENTORY " \
    "NUMBER        DESCRIPTION                                             QUANITY" \
    "A-100    GARDEN HOSE                    1 - 9          10   - 19          14" \
    "                                      \$   12.50        \$   11.00           " \
    "PRICE IS EACH                         20   - UP                             " \
    "LOCATION: SHED                        \$    9.75                           " \
    "________________________________________________________________________________"
  printf '\f'
} >"$expected"
cmp "$expected" "$shop/LPT1" || term_fail "LPT1 differs: $(diff <(cat -A "$expected") <(cat -A "$shop/LPT1"))"

# The inventory summary of all items on the screen.
term_type kb 6
term_wait kb "INVENTORY SUMMARY MENU"
term_type kb 2
term_wait kb "PRESS <P> FOR A PRINTED SUMMARY"
term_lines kb ""
term_wait kb "PRESS RETURN TO CONTINUE"
term_expect kb 6 " A-100           GARDEN HOSE                       14         8.50        119.00"
term_expect kb 8 "TOTAL INVENTORY VALUE     \$     119.00"
term_expect kb 9 "TOTAL INVENTORY QUANITY            14"
term_lines kb ""
term_wait kb "STOCK MENU"

term_type kb 7
term_wait kb "ENTER A NUMBER 1 THROUGH 5"
term_type kb 5
term_wait kb "Thank you for using SHELFWARD"
echo "stock terminal test passed"
