/*
 * Turns a telephone number or last name into a starting slot number, and formats telephone
 * numbers. Both CustomerHomeSlot forms reduce a number through CustomerKeySlot; the name form gets
 * that number from NameNumber first.
 */
#include "customers/customer_keys.h"

#include <cmath>

#include "values/bytes.h"
#include "values/numbers.h"

namespace shelfward {

int CustomerKeySlot(const Capacities& caps, double x) {
  const double p = caps.CustomerPrimeSlots;
  double r = std::nearbyint(x - p * std::floor(x / p));
  // Past 2^53 (a long last name) the product can overshoot and leave a remainder outside
  // 0..P-1; the exact remainder keeps the slot inside the file.
  if (r < 0 || r >= p) r = std::nearbyint(std::fmod(std::fabs(x), p));
  int slot = static_cast<int>(r);
  return slot == 0 ? 1 : slot;
}

double NameNumber(std::string& name) {
  // Trimming comes first because a trailing blank would multiply every letter's weight by ten.
  name = UpperCase(Trim(name));
  const std::size_t n = name.size();
  double sum = 0;
  for (std::size_t k = n; k >= 1; --k) {
    char c = name[k - 1];
    double v = (c >= 'A' && c <= 'Z') ? c - 'A' + 1 : 0;
    sum += v * std::pow(10.0, static_cast<double>(n - k));
  }
  return sum;
}

int CustomerHomeSlot(const Capacities& caps, double phone) { return CustomerKeySlot(caps, phone); }

int CustomerHomeSlot(const Capacities& caps, std::string& last_name) {
  int h = CustomerKeySlot(caps, NameNumber(last_name));
  // Halving 1..P-1 gives 0 upward, so with P = 120 names land in 120..179.
  return caps.CustomerPrimeSlots + h / 2;
}

std::string TelephoneText(double phone) {
  std::string d = DoubleToText(phone);
  if (!d.empty() && d[0] == ' ') d.erase(0, 1);
  const std::string first = d.substr(0, 3);
  const std::string middle = d.size() > 3 ? d.substr(3, 3) : std::string();
  // Counted from the end, so a short number repeats digits: 5551234 gives 555, 123, 1234.
  const std::string last = d.size() > 4 ? d.substr(d.size() - 4) : d;
  return "(" + first + ") " + middle + "-" + last;
}

}  // namespace shelfward
