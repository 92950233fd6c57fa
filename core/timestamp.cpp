/*
 * Converts clock moments to UTC text and back. Parsing sends one Cursor over the text, through
 * date and time, then fraction, then zone; every step advances the same position, so the calls
 * must follow the order of the text. Date and time values are range-checked only once the whole
 * text has matched, before any clock arithmetic. Text with a zone is computed directly in UTC,
 * while text without one goes through mktime and the system's zone rules.
 */
#include "core/timestamp.h"

#include <cstdio>
#include <ctime>

namespace tolka::core {

namespace chrono = std::chrono;

namespace {

// Reads the fixed-width fields of a timestamp from left to right.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  // On a mismatch the position stays put, so alternatives and optional parts can be tried one
  // after another.
  bool skip(char c) {
    if (pos_ >= text_.size() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }

  bool atDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  // Exactly `width` decimal digits.
  bool number(int width, int& value) {
    // A failure part-way leaves the position after the digits already read; callers give up on the
    // whole text then.
    value = 0;
    for (int i = 0; i < width; ++i) {
      if (!atDigit()) return false;
      value = value * 10 + (text_[pos_++] - '0');
    }
    return true;
  }

  // One or more digits of a decimal fraction of a second, kept to microseconds.
  bool fraction(chrono::microseconds& value) {
    if (!atDigit()) return false;
    long long micros = 0;
    int count = 0;
    for (; atDigit(); ++pos_, ++count) {
      // Digits after the sixth are consumed but dropped, so the value is cut, not rounded.
      if (count < 6) micros = micros * 10 + (text_[pos_] - '0');
    }
    // Short fractions are scaled up to microseconds: ".5" becomes 500000.
    for (; count < 6; ++count) micros *= 10;
    value = chrono::microseconds(micros);
    return true;
  }

  bool atEnd() const { return pos_ == text_.size(); }

 private:
  // Only a view, so the text must outlive the cursor.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// The zone designator after the time: offset from UTC, or none for local time.
bool readZone(Cursor& in, std::optional<chrono::minutes>& offset) {
  // Success with offset left empty is how the caller learns that the text is local time.
  if (in.atEnd()) return true;
  if (in.skip('Z')) {
    offset = chrono::minutes(0);
    return true;
  }
  int sign = 0;
  if (in.skip('+')) sign = 1;
  else if (in.skip('-')) sign = -1;
  else return false;
  int hours = 0, minutes = 0;
  if (!in.number(2, hours)) return false;
  // Accepts "+05:30", "+0530" and "+05", the last leaving minutes at 0. A colon must be followed
  // by two digits; other trailing characters are left for the caller's end check.
  if (!in.atEnd() && (in.skip(':') || in.atDigit()) && !in.number(2, minutes)) return false;
  if (hours > 23 || minutes > 59) return false;
  // The sign covers the minutes as well: "-03:30" gives -210.
  offset = chrono::minutes(sign * (hours * 60 + minutes));
  return true;
}

std::optional<chrono::system_clock::time_point> localTime(const chrono::year_month_day& date,
                                                          int hour, int minute, int second) {
  std::tm fields{};
  // std::tm counts years from 1900 and months from 0, hence the two subtractions.
  fields.tm_year = static_cast<int>(date.year()) - 1900;
  fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
  fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // let the zone rules decide
  fields.tm_wday = -1;   // mktime sets it only on success; -1 is also a valid time_t
  const std::time_t seconds = std::mktime(&fields);
  if (fields.tm_wday < 0) return std::nullopt;
  return chrono::system_clock::from_time_t(seconds);
}

}  // namespace

std::string formatIsoTimestamp(chrono::system_clock::time_point moment) {
  // Rounding down, not towards zero, keeps the time of day non-negative before 1970: half a second
  // before the epoch becomes 1969-12-31 with 23:59:59.5.
  const auto micros = chrono::floor<chrono::microseconds>(moment);
  const auto day = chrono::floor<chrono::days>(micros);
  const chrono::year_month_day date(day);
  const chrono::hh_mm_ss time(micros - day);
  const long long fraction = time.subseconds().count();
  char text[48];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03lld",
                             static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                             static_cast<int>(time.minutes().count()),
                             static_cast<int>(time.seconds().count()), fraction / 1000);
  // A fraction of 345000 microseconds prints as "345", while 345678 prints as "345678".
  if (fraction % 1000 != 0) {
    length += std::snprintf(text + length, sizeof text - length, "%03lld", fraction % 1000);
  }
  return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

std::optional<chrono::system_clock::time_point> parseIsoTimestamp(std::string_view text) {
  Cursor in(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!(in.number(4, year) && in.skip('-') && in.number(2, month) && in.skip('-') &&
        in.number(2, day) && in.skip('T') && in.number(2, hour) && in.skip(':') &&
        in.number(2, minute) && in.skip(':') && in.number(2, second))) {
    return std::nullopt;
  }
  chrono::microseconds fraction(0);
  // A point must be followed by at least one digit; without a point the fraction stays zero.
  if (in.skip('.') && !in.fraction(fraction)) return std::nullopt;
  std::optional<chrono::minutes> offset;
  if (!readZone(in, offset) || !in.atEnd()) return std::nullopt;

  const chrono::year_month_day date{chrono::year(year), chrono::month(static_cast<unsigned>(month)),
                                    chrono::day(static_cast<unsigned>(day))};
  // date.ok() refuses days the month does not have, such as 30 February. A leap second written as
  // 60 is refused too.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  // The clock counts nanoseconds in 64 bits, from 1677 to 2262: a moment outside the whole years
  // within that cannot be held (and no file of ours holds one).
  if (year < 1678 || year > 2261) return std::nullopt;

  if (!offset) {
    const auto local = localTime(date, hour, minute, second);
    if (!local) return std::nullopt;
    // mktime works in whole seconds, so the fraction is added afterwards.
    return *local + fraction;
  }
  // The offset is how far the zone is ahead of UTC, so it is subtracted: 09:30 at +02:00 is 07:30
  // UTC.
  return chrono::sys_days(date) + chrono::hours(hour) + chrono::minutes(minute) +
         chrono::seconds(second) + fraction - *offset;
}

}  // namespace tolka::core
