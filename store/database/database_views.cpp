/*
 * Returns the SQL text that makes the decoding functions and, over the rows of shelfward.records,
 * the views; it runs nothing itself. le_bits gathers little-endian bytes into one bigint; int16_at
 * and int32_at give that a sign, ieee splits it for single_at and double_at, and text_at cuts out
 * text. The statements stand in order of need: a function comes after those it calls, and the
 * views come last. The functions are STRICT, so a NULL argument gives NULL. Each view picks its
 * records by file name and shows only those whose first byte is 0.
 */
#include "store/database/database_views.h"

namespace shelfward {

// Every view reads its records through a subquery, so that none is an updatable view: the
// owner's tools read a shop, only the programs change it. Offsets count from 0, as the record
// layouts give them; the fields are little-endian.
std::string_view DatabaseViewsSql() {
  // The raw string passes backslashes on unchanged, as the file pattern of day_totals needs. In
  // ieee the single 0x3FC00000 has x = 127, top = 127 and f = 0.5, which gives 1.5 * 2^0 = 1.5. A
  // sale date is a number, month first: 3152024 gives month 3, day 315 % 100 = 15 and year 2024.
  // In day_totals the record number is the day of the year: record 32 of Y2024.DAT is 1 February
  // 2024. CREATE OR REPLACE VIEW accepts new columns only at the end; one renamed, moved or given
  // another type makes the statement fail where the view already exists.
  return R"sql(
CREATE OR REPLACE FUNCTION shelfward.le_bits(b bytea, o integer, n integer) RETURNS bigint
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE v bigint := 0;
BEGIN
  FOR i IN REVERSE n - 1 .. 0 LOOP v := (v << 8) | get_byte(b, o + i); END LOOP;
  RETURN v;
END $$;
CREATE OR REPLACE FUNCTION shelfward.int16_at(b bytea, o integer) RETURNS integer
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT (CASE WHEN v >= 32768 THEN v - 65536 ELSE v END)::integer
  FROM shelfward.le_bits(b, o, 2) AS v $$;
CREATE OR REPLACE FUNCTION shelfward.int32_at(b bytea, o integer) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT CASE WHEN v >= 2147483648 THEN v - 4294967296 ELSE v END
  FROM shelfward.le_bits(b, o, 4) AS v $$;
-- IEEE single and double: the sign, `e` exponent bits and `m` fraction bits of a `bits`-wide
-- value (a single of an 8-byte field is its first four bytes); NaN and infinity read as NULL.
CREATE OR REPLACE FUNCTION shelfward.ieee(bits bigint, e integer, m integer)
RETURNS double precision LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE top integer := (1 << (e - 1)) - 1;
        x integer := ((bits >> m) & ((1 << e) - 1))::integer;
        f double precision := (bits & ((1::bigint << m) - 1))::double precision / 2.0 ^ m;
        v double precision;
BEGIN
  IF x = 2 * top + 1 THEN RETURN NULL; END IF;
  v := CASE WHEN x = 0 THEN f * 2.0 ^ (1 - top) ELSE (1 + f) * 2.0 ^ (x - top) END;
  RETURN CASE WHEN ((bits >> (e + m)) & 1) = 1 THEN -v ELSE v END;
END $$;
CREATE OR REPLACE FUNCTION shelfward.single_at(b bytea, o integer) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT shelfward.ieee(shelfward.le_bits(b, o, 4), 8, 23) $$;
CREATE OR REPLACE FUNCTION shelfward.double_at(b bytea, o integer) RETURNS double precision
LANGUAGE sql IMMUTABLE STRICT AS $$ SELECT shelfward.ieee(shelfward.le_bits(b, o, 8), 11, 52) $$;
-- A text field without its padding blanks; bytes outside ASCII as \ooo.
CREATE OR REPLACE FUNCTION shelfward.text_at(b bytea, o integer, n integer) RETURNS text
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT rtrim(encode(substring(b FROM o + 1 FOR n), 'escape'), ' ') $$;

CREATE OR REPLACE VIEW shelfward.customers AS
  SELECT r.n AS slot,
         shelfward.text_at(r.bytes, 20, 15) AS last_name,
         shelfward.text_at(r.bytes, 35, 15) AS first_name,
         shelfward.text_at(r.bytes, 51, 18) AS street,
         shelfward.text_at(r.bytes, 69, 15) AS city,
         shelfward.text_at(r.bytes, 84, 5) AS state,
         shelfward.text_at(r.bytes, 89, 5) AS zip_code,
         NULLIF(shelfward.double_at(r.bytes, 94)::bigint, 0) AS telephone
  FROM (SELECT * FROM shelfward.records WHERE file = 'CUSTOMER.DAT') AS r
  WHERE get_byte(r.bytes, 0) = 0;

CREATE OR REPLACE VIEW shelfward.items AS
  SELECT r.n AS slot,
         shelfward.text_at(r.bytes, 80, 20) AS stock_number,
         shelfward.text_at(r.bytes, 1, 25) AS description,
         shelfward.text_at(r.bytes, 27, 1) = 'Y' AS taxable,
         (SELECT coalesce(sum(shelfward.single_at(p.bytes, 35)), 0)
            FROM shelfward.records p
           WHERE p.file = 'PURCHASE.DAT' AND get_byte(p.bytes, 0) = 0
             AND shelfward.single_at(p.bytes, 43) = r.n) AS on_hand,
         shelfward.single_at(r.bytes, 28) AS price1,
         shelfward.single_at(r.bytes, 36) AS price2,
         shelfward.single_at(r.bytes, 44) AS price3,
         shelfward.single_at(r.bytes, 52) AS price4,
         shelfward.single_at(r.bytes, 60) AS price5,
         shelfward.single_at(r.bytes, 76) AS reorder_level
  FROM (SELECT * FROM shelfward.records WHERE file = 'STOCK.DAT') AS r
  WHERE get_byte(r.bytes, 0) = 0;

CREATE OR REPLACE VIEW shelfward.invoices AS
  SELECT shelfward.int32_at(r.bytes, 19) AS invoice_number,
         make_date((d % 10000)::integer, (d / 1000000)::integer, (d / 10000 % 100)::integer)
           AS sale_date,
         NULLIF(shelfward.int32_at(r.bytes, 39), 0) AS customer_slot,
         shelfward.text_at(r.bytes, 47, 30) AS customer_name,
         round(shelfward.double_at(r.bytes, 31)::numeric, 2) AS total
  FROM (SELECT * FROM shelfward.records WHERE file = 'INVOICE.DAT') AS r,
       LATERAL (SELECT shelfward.double_at(r.bytes, 23)::bigint AS d) AS sale
  WHERE get_byte(r.bytes, 0) = 0 AND d BETWEEN 1010000 AND 12319999;

CREATE OR REPLACE VIEW shelfward.day_totals AS
  SELECT make_date(substring(r.file FROM 2 FOR 4)::integer, 1, 1) + (r.n - 1)::integer AS day,
         round(shelfward.single_at(r.bytes, 1)::numeric, 2) AS sales,
         round(shelfward.single_at(r.bytes, 9)::numeric, 2) AS tax,
         round(shelfward.single_at(r.bytes, 17)::numeric, 2) AS total
  FROM (SELECT * FROM shelfward.records WHERE file ~ '^Y[0-9]{4}\.DAT$') AS r
  WHERE get_byte(r.bytes, 0) = 0;
)sql";
}

}  // namespace shelfward
