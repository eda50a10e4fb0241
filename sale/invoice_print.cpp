/*
 * Turns a closed sale and the company's details into the text rows of an invoice, then sends them
 * to the printer as one job. Building the rows is kept apart from printing and changes nothing in
 * the sale.
 */
#include "sale/invoice_print.h"

#include <array>

#include "forms/dialogue.h"
#include "values/numbers.h"

namespace shelfward {

std::vector<std::string> InvoiceLines(const Sale& sale, const Company& company) {
  const SaleCustomer& c = sale.customer;
  const std::string dashes = "     " + std::string(67, '-');
  // An empty field still produces its row, so the item lines start at the same row on every
  // invoice.
  std::vector<std::string> out = {
      "     INVOICE NO. : " + SingleToText(sale.invoice_number) + " " +
          "                                     PAGE: " + SingleToText(1) + " ",
      std::string(29, ' ') + Trim(company.name),
      std::string(29, ' ') + Trim(company.street),
      std::string(29, ' ') + Trim(company.city) + ", " + Trim(company.state) + "  " +
          Trim(company.zip),
      " ",
      "                             PHONE: " + Trim(company.phone),
      " ",
      " ",
      " ",
      "     CUSTOMER NAME   " + TrimRight(c.first_name) + " " + TrimRight(c.last_name),
      "     ADDRESS         " + Trim(c.street),
      std::string(21, ' ') + Trim(c.city) + ", " + Trim(c.state) + " " + Trim(c.zip),
      std::string(57, ' ') + "DATE:  " + sale.date_text,
      "     TELEPHONE       " + c.phone_printed + "                      TIME: " + sale.time_text,
      " ",
      " ",
      dashes,
      "     STOCK           ITEM               QUANITY       PRICE       TOTAL",
      "     NUMBER       DESCRIPTION          PURCHASED      EACH        PRICE",
      dashes,
  };
  // The item lines follow each other without a page break; the page number above is fixed at 1 and
  // the only form feed comes at the very end.
  for (const SaleLine& l : sale.lines) {
    // The values must stand in the order of the picture's fields: two texts, then quantity, unit
    // price and line total.
    const std::array<PictureValue, 5> values = {l.stock_number, l.description, double{l.quantity},
                                                double{l.unit_price}, double{l.line_total}};
    out.push_back(FormatPicture(
        "     \\      \\ \\                    \\      #####   #####.####    #######.##", values));
  }
  const std::string label(41, ' ');
  out.insert(
      out.end(),
      {" ", " ", FormatPicture(label + "NUMBER OF ITEMS         #######", double{sale.items}),
       FormatPicture(label + "TOTAL SALE             $####.##", double{sale.total_sale}),
       FormatPicture(label + "TOTAL TAX              $####.##", double{sale.total_tax}),
       FormatPicture(label + "GRAND TOTAL            $####.##", double{sale.grand_total}), " ", " ",
       "CUSTOMER TAX NUMBER :  " + sale.tax_number, " ", "SALESMAN:   " + sale.salesperson_name,
       " ", "THANK YOU__CALL AGAIN", "\f"});
  return out;
}

bool PrintInvoice(Console& con, Sale& sale, const Company& company) {
  const bool printed = PrintLines(con, InvoiceLines(sale, company));
  // The rows already hold the tax number when it is blanked here, whether or not printing went
  // through; a second call with the same sale would print it blank.
  sale.tax_number = " ";
  return printed;
}

}  // namespace shelfward
