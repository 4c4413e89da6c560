// Freshness, invalidation and retry rules of the shared-read cache.
#include <gtest/gtest.h>

#include <filesystem>

#include "db/entities.hpp"
#include "db/query_cache.hpp"

using namespace qordel::db;

namespace {

// Each test gets a fresh SQLite file in the temp directory, named by process id, holding one
// things table.
class QueryCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("qordel-cache-" + std::to_string(::getpid()) + ".db");
    // Clears any file left from an earlier run with the same process id.
    std::filesystem::remove(path_);
    db_ = Database::open("sqlite:" + path_.string(), {});
    db_->migrate({{1, "things", "CREATE TABLE things (id TEXT PRIMARY KEY, name TEXT, created_at TIMESTAMP, updated_at TIMESTAMP)"}});
  }
  void TearDown() override {
    // The database is closed before its main, WAL and shared-memory files are deleted.
    db_.reset();
    for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + suffix);
  }
  std::filesystem::path path_;
  std::unique_ptr<Database> db_;
};

}  // namespace

TEST_F(QueryCacheTest, FreshUntilItsTableIsWritten) {
  QueryCache cache(*db_);
  int loads = 0;
  auto load = [&] {
    ++loads;
    return json(Entities(*db_, "things").list());
  };
  // The second get is served from the cache, so load runs once.
  EXPECT_EQ(cache.get("things", "things", load)->size(), 0u);
  EXPECT_EQ(cache.get("things", "things", load)->size(), 0u);
  EXPECT_EQ(loads, 1);
  // A write to the things table makes the cached entry tied to "things" stale, so the next get
  // reloads.
  Entities(*db_, "things").create({{"name", "a"}});
  EXPECT_EQ(cache.get("things", "things", load)->size(), 1u);
  EXPECT_EQ(loads, 2);
}

TEST_F(QueryCacheTest, StaleAfterTheFreshPeriod) {
  // With a 20 ms fresh period, sleeping 30 ms forces a second load, which returns 2.
  QueryCache cache(*db_, std::chrono::milliseconds(20));
  int loads = 0;
  auto load = [&] { return json(++loads); };
  cache.get("k", "things", load);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(*cache.get("k", "things", load), 2);
}

TEST_F(QueryCacheTest, RetriesOnceExceptRefusalsAndTimeOuts) {
  QueryCache cache(*db_);
  struct Case {
    DbError error;
    int attempts;
    bool silent;
  };
  // A generic 500 is retried once, for 2 attempts. 403 and 401 refusals are not retried and fail
  // silently. Time-outs are not retried, whether flagged by code TIMEOUT or by "timed out" in any
  // letter case in the message.
  const std::vector<Case> cases = {
      {DbError("[orders.list] boom", "XX000", 500), 2, false},
      {DbError("[orders.list] permission denied", "42501", 403), 1, true},
      {DbError("[orders.list] no session", "401", 401), 1, true},
      {DbError("[orders.list] timed out after 30s — refresh", "TIMEOUT", 504), 1, false},
      {DbError("[orders.list] request Timed Out upstream", "XX", 502), 1, false},
  };
  for (const auto& c : cases) {
    int attempts = 0;
    try {
      cache.get("orders", "orders", [&]() -> json {
        ++attempts;
        throw c.error;
      });
      FAIL() << "expected a failure";
    } catch (const LoadFailure& f) {
      EXPECT_EQ(attempts, c.attempts) << c.error.what();
      EXPECT_EQ(f.silent(), c.silent) << c.error.what();
      // The notice id and title are built from the key "orders".
      EXPECT_EQ(f.notice_id, "query-error-orders");
      EXPECT_EQ(f.title, "Failed to load orders");
      EXPECT_EQ(f.description, c.error.what());
    }
  }
  int attempts = 0;
  // The first attempt fails and the retry returns 7, so the caller never sees the failure.
  const json value = *cache.get("flaky", "orders", [&]() -> json {
    if (++attempts == 1) throw DbError("transient", "XX", 500);
    return 7;
  });
  EXPECT_EQ(value, 7);
}

TEST(LoadFailureNotice, DescriptionIsFirst200Characters) {
  // The description is cut to 200 characters, and an empty one becomes "Unknown error".
  EXPECT_EQ(LoadFailure("k", std::string(300, 'x'), 500).description, std::string(200, 'x'));
  EXPECT_EQ(LoadFailure("k", "", 500).description, "Unknown error");
}

TEST_F(QueryCacheTest, SubscribersHearCommittedChangesUntilTheyLeave) {
  Entities things(*db_, "things");
  std::vector<json> heard;
  // The subscriber hears insert and update events on things.
  const auto id = things.subscribe([&](const json& event) { heard.push_back(event); });
  const json row = things.create({{"name", "a"}});
  things.update(row["id"], {{"name", "b"}});
  // A rolled-back write sends no event.
  EXPECT_THROW(db_->write([&](Tx& tx) {
                 rows::create(tx, "things", {{"name", "rolled back"}});
                 throw std::runtime_error("abort");
               }),
               std::runtime_error);
  // Once unsubscribed, the removal is not heard, which leaves exactly two events.
  things.unsubscribe(id);
  things.remove(row["id"]);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0]["type"], "insert");
  EXPECT_EQ(heard[0]["table"], "things");
  EXPECT_EQ(heard[0]["new"]["name"], "a");
  // Events carry created_date mirroring created_at.
  EXPECT_EQ(heard[0]["new"]["created_date"], heard[0]["new"]["created_at"]);
  EXPECT_EQ(heard[1]["type"], "update");
  EXPECT_EQ(heard[1]["old"]["name"], "a");
  EXPECT_EQ(heard[1]["new"]["name"], "b");
}
