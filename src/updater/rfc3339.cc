/*
 * Converts RFC 3339 text to a DateTime and back. The parser walks the text once from left to right
 * through a Reader cursor, checks each field's range as soon as it is read and stops at the first
 * error with its reason. The fields keep the local time as written, with the offset beside them;
 * UTC is worked out only to judge a leap second.
 */
#include "updater/rfc3339.h"

#include <cstdio>
#include <string>

#include "base/text.h"

namespace keyloom::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  bool digits(std::size_t count, int* out) {
    // The subtraction cannot wrap, because pos_ never passes the end of the text.
    if (text_.size() - pos_ < count) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text_[pos_ + i];
      if (!is_digit(c)) return false;
      value = value * 10 + (c - '0');
    }
    // The cursor and the output change only when all the digits were there.
    pos_ += count;
    *out = value;
    return true;
  }
  bool literal(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Expects an upper-case letter, as only the lower-case variant is derived from it.
  bool literal_icase(char c) { return literal(c) || literal(ascii_lower(c)); }
  bool peek_digit() const { return pos_ < text_.size() && is_digit(text_[pos_]); }
  // No bounds check here or in peek(): call them only after peek_digit() or more() has answered
  // true.
  char take() { return text_[pos_++]; }
  bool done() const { return pos_ == text_.size(); }
  bool more() const { return pos_ < text_.size(); }
  char peek() const { return text_[pos_]; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, as it indexes the table; the parser checks it before it
  // asks for the day's limit.
  return month == 2 && is_leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

Result<DateTime> parse_rfc3339(std::string_view text) {
  Reader in(text);
  DateTime v;
  if (!in.digits(4, &v.year)) return Err("the year could not be parsed");
  if (!in.literal('-')) return Err("a '-' was expected after the year");
  if (!in.digits(2, &v.month)) return Err("the month could not be parsed");
  if (v.month < 1 || v.month > 12) return Err("the month is out of range");
  if (!in.literal('-')) return Err("a '-' was expected after the month");
  if (!in.digits(2, &v.day)) return Err("the day could not be parsed");
  if (v.day < 1 || v.day > days_in_month(v.year, v.month)) {
    return Err("the day is out of range for the month");
  }
  if (!in.literal_icase('T')) return Err("a 'T' was expected between the date and the time");
  if (!in.digits(2, &v.hour)) return Err("the hour could not be parsed");
  if (v.hour > 23) return Err("the hour is out of range");
  if (!in.literal(':')) return Err("a ':' was expected after the hour");
  if (!in.digits(2, &v.minute)) return Err("the minute could not be parsed");
  if (v.minute > 59) return Err("the minute is out of range");
  if (!in.literal(':')) return Err("a ':' was expected after the minute");
  if (!in.digits(2, &v.second)) return Err("the second could not be parsed");
  // 60 passes for now: whether a leap second is possible depends on the offset, which has not been
  // read yet.
  if (v.second > 60) return Err("the second is out of range");
  if (in.literal('.')) {
    if (!in.peek_digit()) return Err("the fraction of the second has no digits");
    int place = 0;
    while (in.peek_digit()) {
      const int digit = in.take() - '0';
      // Digits past the ninth are consumed but dropped, so the value is truncated, not rounded,
      // and cannot overflow.
      if (place < 9) {
        v.nanosecond = v.nanosecond * 10 + static_cast<std::uint32_t>(digit);
        ++place;
      }
    }
    // Scales a short fraction up to nanoseconds: ".5" leaves 5 with place 1, and eight more steps
    // make it 500000000.
    for (; place < 9; ++place) v.nanosecond *= 10;
  }
  if (in.literal_icase('Z')) {
    v.offset_minutes = 0;
  } else if (in.more() && (in.peek() == '+' || in.peek() == '-')) {
    const int sign = in.take() == '-' ? -1 : 1;
    int hours = 0;
    int minutes = 0;
    if (!in.digits(2, &hours)) return Err("the offset hour could not be parsed");
    if (hours > 23) return Err("the offset hour is out of range");
    if (!in.literal(':')) return Err("a ':' was expected in the offset");
    if (!in.digits(2, &minutes)) return Err("the offset minute could not be parsed");
    if (minutes > 59) return Err("the offset minute is out of range");
    // The sign applies to hours and minutes together: "-05:30" becomes -330.
    v.offset_minutes = sign * (hours * 60 + minutes);
  } else {
    return Err("the offset ('Z' or +hh:mm/-hh:mm) is missing");
  }
  if (!in.done()) return Err("unexpected characters after the date-time");
  if (v.second == 60) {
    // A leap second is the last second of a UTC day.
    const int utc_minutes = ((v.hour * 60 + v.minute - v.offset_minutes) % 1440 + 1440) % 1440;
    if (utc_minutes != 23 * 60 + 59) return Err("the second is out of range");
  }
  return v;
}

std::string format_rfc3339(const DateTime& v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", v.year, v.month, v.day,
                v.hour, v.minute, v.second);
  std::string out = buffer;
  if (v.nanosecond != 0) {
    // Padding to nine digits keeps leading zeros: 5000000 is written ".005000000" and then cut to
    // ".005". The trimming loop ends at a nonzero digit because the value is not zero.
    std::snprintf(buffer, sizeof buffer, ".%09u", static_cast<unsigned>(v.nanosecond));
    std::string fraction = buffer;
    while (fraction.back() == '0') fraction.pop_back();
    out += fraction;
  }
  if (v.offset_minutes == 0) {
    out += 'Z';
  } else {
    // Split from the absolute value, since dividing -330 directly would put a minus sign on both
    // parts; here it gives 5 and 30.
    const int total = v.offset_minutes < 0 ? -v.offset_minutes : v.offset_minutes;
    std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", v.offset_minutes < 0 ? '-' : '+',
                  total / 60, total % 60);
    out += buffer;
  }
  return out;
}

}  // namespace keyloom::updater
