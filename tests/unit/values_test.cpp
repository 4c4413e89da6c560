// Ids, timestamps and the text work of the PostgreSQL driver.
#include <gtest/gtest.h>

#include <set>

#include "db/postgres.hpp"
#include "db/values.hpp"
#include "storage/uploads.hpp"

using namespace qordel;

TEST(Timestamps, NormalisedToUtcWithMilliseconds) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2026-01-05", "2026-01-05T00:00:00.000Z"},
      {"2026-01-05T10:00", "2026-01-05T10:00:00.000Z"},
      {"2026-01-05T10:00:30.5Z", "2026-01-05T10:00:30.500Z"},
      {"2026-01-05T01:00:00+03:00", "2026-01-04T22:00:00.000Z"},
      {"2026-01-05 10:00:00.123456", "2026-01-05T10:00:00.123Z"},
      {"2026-01-05T10:00:00-0130", "2026-01-05T11:30:00.000Z"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(db::normalize_timestamp(in), out) << in;
  for (const char* bad : {"", "approved", "2026-13-01", "2026-02-30", "2026-01-05X", "2026-01-05T25:00"})
    EXPECT_EQ(db::normalize_timestamp(bad), std::nullopt) << bad;
  const auto now = db::now_iso();
  EXPECT_EQ(db::normalize_timestamp(now), now);
}

TEST(Ids, RandomVersion4) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const auto id = db::new_uuid();
    ASSERT_EQ(id.size(), 36u);
    ASSERT_EQ(id[14], '4');
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(PostgresText, PlaceholdersAndTimestamps) {
  EXPECT_EQ(db::positional_placeholders("a = ? AND b IN (?, ?)"), "a = $1 AND b IN ($2, $3)");
  EXPECT_EQ(db::positional_placeholders("x = '?' AND \"q?\" = ?"), "x = '?' AND \"q?\" = $1");
  EXPECT_EQ(db::iso_from_pg_timestamp("2026-12-16 07:52:17.12345+00"), "2026-12-16T07:52:17.123Z");
  EXPECT_EQ(db::iso_from_pg_timestamp("2026-12-16 07:52:17+00"), "2026-12-16T07:52:17.000Z");
}

TEST(UploadNames, NamingRule) {
  struct Case {
    std::string folder, filename, expected;
  };
  const std::vector<Case> cases = {
      {"", "photo.jpg", "1700000000000-abcdefgh.jpg"},
      {"", "receipt", "1700000000000-abcdefgh.receipt"},
      {"", "", "1700000000000-abcdefgh.bin"},
      {"/orders/pickup/", "a.b.PNG", "orders/pickup/1700000000000-abcdefgh.PNG"},
      {"", "x.j/p g", "1700000000000-abcdefgh.jpg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(storage::object_name(c.folder, c.filename, 1700000000000, "abcdefgh"), c.expected) << c.filename;
  for (const char* folder : {"../x", "a/../b", "a/.hidden", "a b"})
    EXPECT_EQ(storage::object_name(folder, "a.png", 1, "abcdefgh"), std::nullopt) << folder;
}

TEST(UploadNames, ImagesJudgedByContent) {
  EXPECT_EQ(storage::sniff_image_type("\xFF\xD8\xFF\xE0...."), "image/jpeg");
  EXPECT_EQ(storage::sniff_image_type(std::string("\x89PNG\r\n\x1A\n", 8) + "rest"), "image/png");
  EXPECT_EQ(storage::sniff_image_type("GIF89a..."), "image/gif");
  EXPECT_EQ(storage::sniff_image_type(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)), "image/webp");
  EXPECT_EQ(storage::sniff_image_type("<svg xmlns=...>"), "");
  EXPECT_EQ(storage::sniff_image_type(""), "");
}
