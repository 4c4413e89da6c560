/*
 * Caches read results per key, each tagged with the table it read, and drops them when the change
 * feed reports a write to that table. A per-table generation counter, bumped on each invalidation,
 * lets get() refuse to store a result whose load overlapped a write. Failed loads get at most one
 * retry and then surface as LoadFailure carrying a user-facing notice.
 */
#include "db/query_cache.hpp"

#include <algorithm>
#include <cctype>

namespace qordel::db {

namespace {

bool is_refusal(int status) { return status == 401 || status == 403; }

bool is_time_out(const DbError& e) {
  std::string m = e.what();
  std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
  return e.code == "TIMEOUT" || m.find("timed out") != std::string::npos;
}

std::string first_chars(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  size_t cut = n;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // keep UTF-8 whole
  return s.substr(0, cut);
}

}  // namespace

LoadFailure::LoadFailure(const std::string& key, const std::string& message, int status)
    : std::runtime_error(message),
      notice_id("query-error-" + key),
      title("Failed to load " + key),
      description(message.empty() ? "Unknown error" : first_chars(message, 200)),
      status(status) {}

// The subscription's callback captures this, so the destructor removes it before the cache goes
// away.
QueryCache::QueryCache(Database& db, std::chrono::milliseconds fresh) : db_(db), fresh_(fresh) {
  subscription_ = db_.changes().subscribe("", [this](const ChangeEvent& e) { invalidate(e.table); });
}

QueryCache::~QueryCache() { db_.changes().unsubscribe(subscription_); }

void QueryCache::invalidate(const std::string& table) {
  std::lock_guard lock(mutex_);
  ++table_generation_[table];
  std::erase_if(entries_, [&](const auto& kv) { return kv.second.table == table; });
}

// The lock is released during load() so other keys stay readable, and concurrent misses on one key
// may each load. The generation is read before loading: if invalidate() runs meanwhile, the result
// is still returned but not stored. A refused or timed-out DbError fails at once, while other
// failures are retried once.
std::shared_ptr<const json> QueryCache::get(const std::string& key, const std::string& table,
                                            const std::function<json()>& load) {
  std::uint64_t generation;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key);
    if (it != entries_.end() && Clock::now() - it->second.loaded_at < fresh_) return it->second.value;
    generation = table_generation_[table];
  }
  std::shared_ptr<const json> value;
  for (int attempt = 0;; ++attempt) {
    try {
      value = std::make_shared<const json>(load());
      break;
    } catch (const DbError& e) {
      if (attempt > 0 || is_refusal(e.status) || is_time_out(e))
        throw LoadFailure(key, e.what(), e.status);
    } catch (const std::exception& e) {
      if (attempt > 0) throw LoadFailure(key, e.what(), 500);
    }
  }
  std::lock_guard lock(mutex_);
  // A write that committed while we loaded makes this result stale already.
  if (table_generation_[table] == generation)
    entries_[key] = Entry{table, value, Clock::now(), generation};
  return value;
}

}  // namespace qordel::db
