// Business time: Asia/Riyadh, UTC+3 all year (no daylight saving), so a
// fixed offset is exact. Every function takes "now" for testing and
// defaults to the system clock.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/timestamps.hpp"

namespace qordel::core {

inline constexpr std::string_view SAUDI_TZ = "Asia/Riyadh";
inline constexpr auto kSaudiOffset = std::chrono::hours(3);

extern const std::array<std::string_view, 7> DAY_NAMES;
extern const std::array<std::string_view, 7> DAY_NAMES_SHORT;

struct StoreOrderWindow {
  int start_hour;
  int end_hour;
};
inline constexpr StoreOrderWindow STORE_ORDER_WINDOW{11, 13};

// A wall-clock reading in Riyadh.
struct SaudiDateTime {
  int year, month, day, hour, minute, second;
  int weekday;  // 0 = Sunday
};

using Clock = std::chrono::system_clock;
SaudiDateTime saudiNow(Clock::time_point now = Clock::now());
int saudiDayOfWeek(Clock::time_point now = Clock::now());
int saudiHour(Clock::time_point now = Clock::now());
std::string saudiDateISO(Clock::time_point now = Clock::now());
std::string saudiTomorrowISO(Clock::time_point now = Clock::now());

bool isWithinStoreOrderWindow(Clock::time_point now = Clock::now());
int minutesUntilWindowClose(Clock::time_point now = Clock::now());
int minutesUntilWindowOpen(Clock::time_point now = Clock::now());

struct FormatOptions {
  bool date = true;
  bool time = true;
  bool year = true;
};
// "26 Apr 2026, 03:48 pm" in business time. Text values follow the
// timestamp reading rule (no zone = UTC); numbers are milliseconds since the
// epoch. Empty or null gives ""; anything unreadable is shown as its text.
std::string formatSaudi(const nlohmann::json& value, FormatOptions options = {});
std::string formatSaudiDate(const nlohmann::json& value);

}  // namespace qordel::core
