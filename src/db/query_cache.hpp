// Server-side cache of the shared reads: a result stays fresh for 60 s and is
// dropped as soon as a committed write touches its table (here or, with
// PostgreSQL, on another instance).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "db/database.hpp"

namespace qordel::db {

// A read that failed after its retry. Carries the notice the screen shows:
// one per key, so repeated failures replace each other.
struct LoadFailure : std::runtime_error {
  LoadFailure(const std::string& key, const std::string& message, int status);
  std::string notice_id;     // "query-error-" + key
  std::string title;         // "Failed to load " + key
  std::string description;   // first 200 characters of the message
  int status;
  bool silent() const { return status == 401 || status == 403; }
};

class QueryCache {
 public:
  using Clock = std::chrono::steady_clock;
  explicit QueryCache(Database& db, std::chrono::milliseconds fresh = std::chrono::seconds(60));
  ~QueryCache();

  // The cached result of `key` when fresh, else `load()`'s, shared without
  // a copy. A failed load is retried once unless it was refused (401/403)
  // or timed out.
  std::shared_ptr<const json> get(const std::string& key, const std::string& table,
                                  const std::function<json()>& load);
  void invalidate(const std::string& table);

 private:
  struct Entry {
    std::string table;
    std::shared_ptr<const json> value;
    Clock::time_point loaded_at;
    std::uint64_t generation;
  };
  Database& db_;
  std::chrono::milliseconds fresh_;
  std::mutex mutex_;
  std::map<std::string, Entry> entries_;
  std::map<std::string, std::uint64_t> table_generation_;
  std::uint64_t subscription_;
};

}  // namespace qordel::db
