/*
 * Converts between millisecond UTC instants and text. format_utc writes the stored ISO-8601 form.
 * parse_timestamp reads that form and looser variants, and returns no value instead of throwing
 * when the text is malformed.
 */
#include "core/timestamps.hpp"

#include <cstdio>

namespace qordel::core {

namespace {

// Reads exactly n decimal digits starting at pos. It returns false when the text is too short or a
// character is not a digit; on a non-digit, out keeps the partial value.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
  if (pos + n > s.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

}  // namespace

std::string format_utc(Millis t) {
  using namespace std::chrono;
  const auto day = floor<days>(t);
  const year_month_day ymd{day};
  // t - day is the time since midnight, so subseconds holds the millisecond part printed after the
  // dot.
  const hh_mm_ss hms{t - day};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(ymd.year()),
                unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                int(hms.minutes().count()), int(hms.seconds().count()),
                int(hms.subseconds().count()));
  return out;
}

std::optional<Millis> parse_timestamp(std::string_view s) {
  using namespace std::chrono;
  // Time fields default to zero, so a date alone means midnight UTC.
  int y, mo, d, h = 0, mi = 0, sec = 0, ms = 0;
  if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
      !digits(s, 8, 2, d))
    return std::nullopt;
  size_t i = 10;
  int offset_minutes = 0;
  if (i < s.size()) {
    // After the ten-character date, only "T" or a blank may start the time part.
    if (s[i] != 'T' && s[i] != ' ') return std::nullopt;
    if (!digits(s, i + 1, 2, h) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, mi))
      return std::nullopt;
    i += 6;
    if (i < s.size() && s[i] == ':') {
      if (!digits(s, i + 1, 2, sec)) return std::nullopt;
      i += 3;
      if (i < s.size() && s[i] == '.') {
        ++i;
        // Fraction digits are weighted 100, 10 and 1, then 0. So .5 is 500 ms, and digits past the
        // third are consumed but ignored: .123456 gives 123.
        int scale = 100;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          ms += (s[i] - '0') * scale;
          scale /= 10;
          ++i;
        }
      }
    }
    // Text after the time must be either a final lone Z, or a sign with two hour digits, an
    // optional colon and two optional minute digits that end the text. +0530, +05:30 and +05 give
    // 330, 330 and 300 minutes.
    if (i < s.size()) {
      if (s[i] == 'Z' && i + 1 == s.size()) {
        ++i;
      } else if ((s[i] == '+' || s[i] == '-')) {
        int oh, om = 0;
        if (!digits(s, i + 1, 2, oh)) return std::nullopt;
        size_t j = i + 3;
        if (j < s.size() && s[j] == ':') ++j;
        if (j < s.size() && !digits(s, j, 2, om)) return std::nullopt;
        if (j < s.size()) j += 2;
        if (j != s.size()) return std::nullopt;
        offset_minutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i = j;
      } else {
        return std::nullopt;
      }
    }
  }
  const year_month_day ymd{year{y}, month{unsigned(mo)}, day{unsigned(d)}};
  // ok() rejects dates such as February 30. Seconds up to 60 pass, and a 60 rolls into the next
  // minute.
  if (!ymd.ok() || h > 23 || mi > 59 || sec > 60) return std::nullopt;
  // The offset is subtracted to reach UTC, so 10:00+03:00 becomes 07:00Z.
  const auto t = sys_days{ymd} + hours{h} + minutes{mi} + seconds{sec} + milliseconds{ms} -
                 minutes{offset_minutes};
  return time_point_cast<milliseconds>(t);
}

}  // namespace qordel::core
