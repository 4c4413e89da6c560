/*
 * Converts system-clock instants into Riyadh wall-clock readings by adding the fixed three-hour
 * offset before any flooring to days. From that reading it derives the business date, hour and
 * weekday, the store order window countdowns, and display text. Every public function goes through
 * the shared reading helper or the shifted day floor, so all of them agree on where a Riyadh day
 * starts. formatSaudi takes epoch-millisecond numbers or text read by parse_timestamp.
 */
#include "core/saudi_time.hpp"

#include <cstdio>

namespace qordel::core {

using namespace std::chrono;

const std::array<std::string_view, 7> DAY_NAMES = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
const std::array<std::string_view, 7> DAY_NAMES_SHORT = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The offset is added before flooring, so date and weekday are Riyadh's: 22:30 UTC becomes 01:30
// on the next day. c_encoding gives 0 for Sunday, matching SaudiDateTime.
SaudiDateTime reading(sys_time<milliseconds> t) {
  const auto local = t + kSaudiOffset;
  const auto day_point = floor<days>(local);
  const year_month_day ymd{day_point};
  const hh_mm_ss hms{floor<seconds>(local - day_point)};
  return {int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(hms.hours().count()),
          int(hms.minutes().count()), int(hms.seconds().count()),
          int(weekday{day_point}.c_encoding())};
}

std::string iso_date(sys_days d) {
  const year_month_day ymd{d};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
  return out;
}

// The shifted instant is floored, so the returned day is the Riyadh calendar day, not the UTC one.
sys_days saudi_today(Clock::time_point now) { return floor<days>(now + kSaudiOffset); }

// Seconds since midnight, business time.
long seconds_into_day(Clock::time_point now) {
  const auto local = now + kSaudiOffset;
  return static_cast<long>(duration_cast<seconds>(local - floor<days>(local)).count());
}

}  // namespace

SaudiDateTime saudiNow(Clock::time_point now) { return reading(time_point_cast<milliseconds>(now)); }
int saudiDayOfWeek(Clock::time_point now) { return saudiNow(now).weekday; }
int saudiHour(Clock::time_point now) { return saudiNow(now).hour; }
std::string saudiDateISO(Clock::time_point now) { return iso_date(saudi_today(now)); }
std::string saudiTomorrowISO(Clock::time_point now) { return iso_date(saudi_today(now) + days(1)); }

bool isWithinStoreOrderWindow(Clock::time_point now) {
  const int h = saudiHour(now);
  return h >= STORE_ORDER_WINDOW.start_hour && h < STORE_ORDER_WINDOW.end_hour;
}

// Rounds down. At 12:15:30 there are 2670 s left until 13:00, which gives 44 minutes. Outside the
// window it returns 0, not the time until the next window.
int minutesUntilWindowClose(Clock::time_point now) {
  if (!isWithinStoreOrderWindow(now)) return 0;
  return static_cast<int>((STORE_ORDER_WINDOW.end_hour * 3600L - seconds_into_day(now)) / 60);
}

// Before 11:00 this counts to today's opening. At or after 11:00 the difference is zero or
// negative and a day is added: at 14:00 it gives 1260 minutes, and at exactly 11:00:00 it gives
// 1440. It does not check whether the window is open.
int minutesUntilWindowOpen(Clock::time_point now) {
  long until = STORE_ORDER_WINDOW.start_hour * 3600L - seconds_into_day(now);
  if (until <= 0) until += 24 * 3600L;
  return static_cast<int>(until / 60);
}

// Numbers are read as epoch milliseconds. Text that parse_timestamp rejects comes back unchanged.
// Any other JSON type, such as a boolean or an object, comes back as its dump.
std::string formatSaudi(const nlohmann::json& value, FormatOptions o) {
  std::optional<Millis> t;
  if (value.is_null()) return "";
  if (value.is_number()) t = Millis(milliseconds(value.get<long long>()));
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return "";
    t = parse_timestamp(text);
    if (!t) return text;
  }
  if (!t) return value.dump();
  const auto r = reading(*t);
  std::string out;
  char buf[48];
  if (o.date) {
    std::snprintf(buf, sizeof buf, "%02d %s", r.day, std::string(kMonths[r.month - 1]).c_str());
    out = buf;
    if (o.year) out += " " + std::to_string(r.year);
  }
  if (o.time) {
    // Hours 0 and 12 both show as 12: hour 0 gives 12:xx am and hour 12 gives 12:xx pm.
    const int h12 = r.hour % 12 == 0 ? 12 : r.hour % 12;
    std::snprintf(buf, sizeof buf, "%02d:%02d %s", h12, r.minute, r.hour < 12 ? "am" : "pm");
    // The time follows the date after a comma, or stands alone when the date is turned off.
    out += (out.empty() ? "" : ", ") + std::string(buf);
  }
  return out;
}

// Only date and year are shown, as in 26 Apr 2026.
std::string formatSaudiDate(const nlohmann::json& value) { return formatSaudi(value, {.time = false}); }

}  // namespace qordel::core
