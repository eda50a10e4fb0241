#!/usr/bin/env bash
# The point of sale of keepbook on a real 80 x 25 terminal: a customer added by telephone, then
# one whole sale of two lines to that customer, found by telephone, and printed. The files
# afterwards - the INVOICE.DAT record, INVOICE.INI, the purchase lots, the year file's record of
# the day and the printer file - are checked byte for byte.
#
# Usage: pos_tmux_test.sh PATH-TO-KEEPBOOK PATH-TO-SETUP PATH-TO-SALE-FIXTURE HARNESS-FOLDER
set -u
. "$4/harness.sh"

KEEPBOOK=$(term_program "$1") || exit 1
SETUP=$(term_program "$2") || exit 1
FIXTURE=$(term_program "$3") || exit 1
shop=$(term_shop "$SETUP") || exit 1
# BOLT-14 (0.50, 0.40 from 10, 0.30 from 50) with lots of 40 (03/01/26) and 20 (02/01/26);
# NUT-14 (0.25, reorder level 10) with a lot of 12; sales person 1 PAT MORGAN; the company.
"$FIXTURE" "$shop" >/dev/null || term_fail "the sale fixture failed"
for f in INVOICE.DAT PURCHASE.DAT Y2026.DAT; do cp "$shop/$f" "$TERM_TMP/$f.before"; done

# Writes bytes (printf escapes) into a copy of a file at an offset.
patch() {  # FILE OFFSET BYTES
  printf "$3" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

term_start kb "$shop" -t '2026-12-21 14:05:00' -- "$KEEPBOOK"
term_main_menu kb

# The customer, by telephone, through the customer menu.
term_type kb 1
term_wait kb "CUSTOMER MENU"
term_phone_customer kb 2125551234 "(212) 555-1234" \
  "JOHN Q" "SMITH" "1 MAIN ST" "SPRINGFIELD" "IL" "62701" "" ""
term_type kb 9
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

# The sale.
term_type kb 3
term_wait kb "POINT OF SALE TRANSACTION"
term_expect kb 1 "                                CORNER HARDWARE"
term_wait kb "ENTER SALESMAN ID NUMBER (ALL NUMBERS)"
term_lines kb 1
term_wait kb "CURRENT TAX RATE IS SET AT  .06"
term_lines kb ""
term_wait kb "ENTER TELEPHONE NUMBER:"
term_type kb 2125551234
term_keys kb Enter
term_wait kb "NAME: JOHN Q SMITH"
term_wait kb "PHONE: (212) 555-1234"
term_expect kb 23 "ADDRESS: 1 MAIN ST SPRINGFIELD, IL 62701"

term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
term_lines kb bolt-14
term_wait kb "ENTER NUMBER OF ITEMS"
term_lines kb 12
term_wait kb "IS THIS ENTRY CORRECT? Y OR N [Y]"
term_expect kb 6 " 1  bolt-14         HEX BOLT 1/4 INCH        Y       12       0.4000      4.8000"
term_lines kb ""
term_wait kb "TOTAL:       4.80"

term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
term_lines kb NUT-14
term_wait kb "ENTER NUMBER OF ITEMS"
term_lines kb 13
term_wait kb "NOT ENOUGH INVENTORY-  12  IS AVAILABLE"
term_wait kb "ENTER NUMBER OF ITEMS" 8
term_lines kb 4
term_wait kb "STOCK BELOW REORDER AFTER THIS SALE -  8 LEFT"
term_wait kb "IS THIS ENTRY CORRECT? Y OR N [Y]" 8
term_lines kb ""
term_wait kb "TOTAL:       5.80"

term_wait kb "ENTER STOCK NO., <N> TO STOP, OR <E> TO EDIT"
term_lines kb N
term_wait kb "IS THIS A TAX EXEMPT SALE? Y OR N [N]"
term_lines kb ""
term_wait kb "PRESS <P> TO PRINT INVOICE?"
term_expect kb 1 "INVOICE NO.  1"
term_wait kb "TIME:   2:05"
term_wait kb "TOTAL SALE    \$   5.80"
term_wait kb "TOTAL TAX     \$   0.35"
term_wait kb "GRAND TOTAL   \$   6.15"
term_wait kb "NUMBER OF ITEMS      16"
term_expect kb 21 "NAME: JOHN Q SMITH"
term_lines kb p
term_wait kb "IS THIS THE LAST SALE OF THE DAY? [N]"
term_lines kb y
term_wait kb "DAILY SALES TOTAL"
term_expect kb 5 "12-21-2026     \$    5.80         \$    0.35       \$    6.15"
term_wait kb "PRESS ANY KEY TO CONTINUE"
term_type kb x
term_wait kb "DO YOU WANT TO SEND TO PRINTER? Y OR N ?"
term_lines kb ""
term_wait kb "ENTER A NUMBER 1 THROUGH 5"

term_type kb 5
term_wait kb "Thank you for using SHELFWARD"

# INVOICE.DAT: record 1 holds the invoice, every other byte is as before.
expected=$TERM_TMP/INVOICE.DAT.expected
cp "$TERM_TMP/INVOICE.DAT.before" "$expected"
patch "$expected" 0 '\x00'
patch "$expected" 11 '\x00\x00\x80\xa0\x55\xac\xdf\x41'  # CustomerKind 2125551234
patch "$expected" 19 '\x01\x00\x00\x00'                  # InvoiceNumber 1
patch "$expected" 23 '\x00\x00\x00\x40\xe7\x4a\x67\x41'  # SaleDate 12212026
patch "$expected" 31 '\x00\x00\x00\xa0\x99\x99\x18\x40'  # SaleTotal 6.15 (the single widened)
patch "$expected" 39 '\x95\x06\x00\x00'                  # CustomerSlot 1685, the home slot
patch "$expected" 47 'JOHN Q SMITH                  '
cmp "$expected" "$shop/INVOICE.DAT" || term_fail "INVOICE.DAT: $(cmp -l "$expected" "$shop/INVOICE.DAT" | head)"

cmp <(printf ' 1\r\n') "$shop/INVOICE.INI" || term_fail "INVOICE.INI: $(od -c "$shop/INVOICE.INI")"

# PURCHASE.DAT: 12 bolts from the older lot (record 2: 20 -> 8), 4 nuts (record 3: 12 -> 8).
expected=$TERM_TMP/PURCHASE.DAT.expected
cp "$TERM_TMP/PURCHASE.DAT.before" "$expected"
patch "$expected" $((67 + 35)) '\x00\x00\x00\x41'
patch "$expected" $((2 * 67 + 35)) '\x00\x00\x00\x41'
cmp "$expected" "$shop/PURCHASE.DAT" || term_fail "PURCHASE.DAT: $(cmp -l "$expected" "$shop/PURCHASE.DAT" | head)"

# Y2026.DAT: record 355 (21 December) holds status 0 and 5.80, 0.35, 6.15.
expected=$TERM_TMP/Y2026.DAT.expected
cp "$TERM_TMP/Y2026.DAT.before" "$expected"
patch "$expected" $((354 * 25)) '\x00\x9a\x99\xb9\x40    \x33\x33\xb3\x3e    \xcd\xcc\xc4\x40    '
cmp "$expected" "$shop/Y2026.DAT" || term_fail "Y2026.DAT: $(cmp -l "$expected" "$shop/Y2026.DAT" | head)"

# LPT1: the invoice.
expected=$TERM_TMP/LPT1.expected
dashes="     $(printf '%067d' 0 | tr 0 -)"
{
  printf '%s\r\n' \
    "     INVOICE NO. :  1                                      PAGE:  1 " \
    "                             CORNER HARDWARE" \
    "                             12 MILL ROAD" \
    "                             TROY, NY  12180" \
    " " \
    "                             PHONE: (518) 555-0100" \
    " " " " " " \
    "     CUSTOMER NAME   JOHN Q SMITH" \
    "     ADDRESS         1 MAIN ST" \
    "                     SPRINGFIELD, IL 62701" \
    "                                                         DATE:  12-21-2026"
  # The time of the close: the seconds are those of the real run.
  sed -n 14p "$shop/LPT1" | grep -E '^     TELEPHONE       \(212\) 555-1234                      TIME:  2:0[5-6]:[0-5][0-9] PM'$'\r''$' ||
    echo "line 14 of LPT1 is not the telephone and time line"
  printf '%s\r\n' \
    " " " " \
    "$dashes" \
    "     STOCK           ITEM               QUANITY       PRICE       TOTAL" \
    "     NUMBER       DESCRIPTION          PURCHASED      EACH        PRICE" \
    "$dashes" \
    "     bolt-14  HEX BOLT 1/4 INCH              12       0.4000          4.80" \
    "     NUT-14   HEX NUT 1/4 INCH                4       0.2500          1.00" \
    " " " " \
    "                                         NUMBER OF ITEMS              16" \
    "                                         TOTAL SALE             $   5.80" \
    "                                         TOTAL TAX              $   0.35" \
    "                                         GRAND TOTAL            $   6.15" \
    " " " " \
    "CUSTOMER TAX NUMBER :  " \
    " " \
    "SALESMAN:   PAT MORGAN$(printf '%89s' '')" \
    " " \
    "THANK YOU__CALL AGAIN" \
    $'\f'
} >"$expected"
cmp "$expected" "$shop/LPT1" || term_fail "LPT1 differs: $(diff <(cat -A "$expected") <(cat -A "$shop/LPT1"))"
echo "point-of-sale terminal test passed"
