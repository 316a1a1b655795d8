/*
 * Checks a date-time text from left to right and describes the first fault. A small cursor class
 * consumes fixed-width numbers and separators, and the checking function calls it in the order of
 * the format, returning as soon as a step reports a fault. The parsed numbers serve only the range
 * checks and are not handed back.
 */
#include "update/rfc3339.h"

#include "base/ascii.h"

namespace velmora {
namespace {

// A cursor over text it does not own. The reading methods return nothing on success, with the
// position just past what they read, or else a fault text.
class Reader {
 public:
  explicit Reader(std::string_view text) : m_text(text) {}

  // Exactly `count` digits, within [low, high].
  std::optional<std::string> number(int count, int low, int high, std::string_view what, int& value) {
    // Reset because the digits are added onto it and a caller may reuse its variable, as the
    // offset does. At most four digits are asked for, so it cannot overflow.
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (m_pos == m_text.size()) return "premature end of input in the " + std::string(what);
      char c = m_text[m_pos];
      if (!is_ascii_digit(c)) return "invalid " + std::string(what) + ": expected a digit";
      value = value * 10 + (c - '0');
      ++m_pos;
    }
    if (value < low || value > high) return "the " + std::string(what) + " is out of range";
    return std::nullopt;
  }

  // One separator out of `allowed`.
  std::optional<std::string> separator(std::string_view allowed, std::string_view what) {
    if (m_pos == m_text.size()) return "premature end of input: the " + std::string(what) + " is missing";
    if (allowed.find(m_text[m_pos]) == std::string_view::npos) return "invalid " + std::string(what);
    ++m_pos;
    return std::nullopt;
  }

  bool at_end() const { return m_pos == m_text.size(); }
  // Neither peek nor skip checks for the end, so at_end must be false before each call.
  char peek() const { return m_text[m_pos]; }
  void skip() { ++m_pos; }

 private:
  std::string_view m_text;
  std::size_t m_pos = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; the caller ensures this by reading the month
// before the day.
int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> rfc3339_fault(std::string_view text) {
  Reader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, offset = 0;
  if (auto f = r.number(4, 0, 9999, "year", year)) return f;
  if (auto f = r.separator("-", "separator after the year")) return f;
  if (auto f = r.number(2, 1, 12, "month", month)) return f;
  if (auto f = r.separator("-", "separator after the month")) return f;
  // The upper limit follows from the year and month already read: 2024-02-29 passes, while
  // 2023-02-29 and 1900-02-29 do not.
  if (auto f = r.number(2, 1, days_in_month(year, month), "day", day)) return f;
  if (auto f = r.separator("Tt ", "separator between date and time")) return f;
  if (auto f = r.number(2, 0, 23, "hour", hour)) return f;
  if (auto f = r.separator(":", "separator after the hour")) return f;
  if (auto f = r.number(2, 0, 59, "minute", minute)) return f;
  if (auto f = r.separator(":", "separator after the minute")) return f;
  // 60 admits a leap second.
  if (auto f = r.number(2, 0, 60, "second", second)) return f;
  if (!r.at_end() && r.peek() == '.') {
    r.skip();
    // The fraction may have any number of digits but needs at least one, so "12:00:00.Z" is a
    // fault.
    int digits = 0;
    while (!r.at_end() && is_ascii_digit(r.peek())) {
      r.skip();
      ++digits;
    }
    if (digits == 0) return std::string("invalid fraction of a second: expected a digit");
  }
  // The offset is mandatory, and this check is also what makes the peek below valid.
  if (r.at_end()) return std::string("premature end of input: the UTC offset is missing");
  if (r.peek() == 'Z' || r.peek() == 'z') {
    r.skip();
  } else {
    if (auto f = r.separator("+-", "UTC offset")) return f;
    if (auto f = r.number(2, 0, 23, "offset hour", offset)) return f;
    if (auto f = r.separator(":", "separator in the UTC offset")) return f;
    if (auto f = r.number(2, 0, 59, "offset minute", offset)) return f;
  }
  if (!r.at_end()) return std::string("trailing input after the date-time");
  return std::nullopt;
}

}  // namespace velmora
