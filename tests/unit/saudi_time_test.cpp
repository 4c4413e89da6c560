// Business time, formatting and reference numbers.
#include <gtest/gtest.h>

#include "core/refs.hpp"
#include "core/saudi_time.hpp"

using namespace qordel::core;

namespace {
Clock::time_point at(const char* iso) {
  return Clock::time_point(parse_timestamp(iso).value().time_since_epoch());
}
}  // namespace

TEST(SaudiTime, DatesAndWeekdaysFollowRiyadh) {
  // 22:30 UTC on Saturday is 01:30 on Sunday in Riyadh.
  const auto t = at("2026-12-19T22:30:00Z");
  EXPECT_EQ(saudiDateISO(t), "2026-12-20");
  EXPECT_EQ(saudiTomorrowISO(t), "2026-12-21");
  EXPECT_EQ(saudiDayOfWeek(t), 0);
  EXPECT_EQ(DAY_NAMES[saudiDayOfWeek(t)], "Sunday");
  EXPECT_EQ(saudiHour(t), 1);
  EXPECT_EQ(saudiTomorrowISO(at("2026-12-31T21:00:00Z")), "2027-01-02");
}

TEST(SaudiTime, StoreOrderWindow) {
  struct Case {
    const char* riyadh_time;  // given as UTC + 3h below
    bool open;
    int until_close, until_open;
  };
  const std::vector<Case> cases = {
      {"2026-12-16T10:30:00+03:00", false, 0, 30},
      {"2026-12-16T10:59:59+03:00", false, 0, 0},
      {"2026-12-16T11:00:00+03:00", true, 120, 1440},
      {"2026-12-16T11:30:00+03:00", true, 90, 1410},
      {"2026-12-16T12:59:30+03:00", true, 0, 1320},
      {"2026-12-16T13:00:00+03:00", false, 0, 1320},
      {"2026-12-16T00:00:00+03:00", false, 0, 660},
  };
  for (const auto& c : cases) {
    const auto t = at(c.riyadh_time);
    EXPECT_EQ(isWithinStoreOrderWindow(t), c.open) << c.riyadh_time;
    EXPECT_EQ(minutesUntilWindowClose(t), c.until_close) << c.riyadh_time;
    EXPECT_EQ(minutesUntilWindowOpen(t), c.until_open) << c.riyadh_time;
  }
}

TEST(SaudiTime, FormattingAndTheReadingRule) {
  EXPECT_EQ(formatSaudi("2026-04-26T12:48:00.123"), "26 Apr 2026, 03:48 pm");
  EXPECT_EQ(formatSaudi("2026-04-26T12:48:00.123Z"), "26 Apr 2026, 03:48 pm");
  EXPECT_EQ(formatSaudi("2026-04-26 12:48"), "26 Apr 2026, 03:48 pm");
  EXPECT_EQ(formatSaudi("2026-04-26T12:48:00+03:00"), "26 Apr 2026, 12:48 pm");
  EXPECT_EQ(formatSaudi("2026-04-25T21:05:00Z"), "26 Apr 2026, 12:05 am");
  EXPECT_EQ(formatSaudiDate("2026-04-25T21:05:00Z"), "26 Apr 2026");
  EXPECT_EQ(formatSaudi(nullptr), "");
  EXPECT_EQ(formatSaudi(""), "");
  EXPECT_EQ(formatSaudi("not a date"), "not a date");
  EXPECT_EQ(formatSaudi(0), "01 Jan 1970, 03:00 am");
  EXPECT_EQ(formatSaudi("2026-04-26T09:00:00Z", {.date = false}), "12:00 pm");
}

TEST(Refs, PrefixesDateAndPadding) {
  const auto t = at("2026-12-16T22:00:00Z");  // already the 17th in Riyadh
  const std::vector<std::tuple<const char*, long, const char*>> cases = {
      {"store_order", 1, "STO-REQ-20261217-001"}, {"ck_order", 12, "CK-REQ-20261217-012"},
      {"transfer", 7, "TRF-20261217-007"},        {"waste", 999, "WST-20261217-999"},
      {"sale", 1000, "SAL-20261217-1000"},        {"adjustment", 3, "ADJ-20261217-003"},
      {"exception", 45, "EXC-20261217-045"},      {"transfer-exception", 2, "TRF-EXC-20261217-002"},
  };
  for (const auto& [type, seq, expected] : cases) EXPECT_EQ(generateRef(type, seq, t), expected) << type;
  EXPECT_EQ(generateRef("waste").substr(0, 4), "WST-");  // sequence defaults to 1, today
  EXPECT_EQ(generateRef("waste").substr(12), "-001");
  EXPECT_THROW(generateRef("invoice", 1, t), std::invalid_argument);
}
