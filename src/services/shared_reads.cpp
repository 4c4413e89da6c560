/*
 * Serves fixed, named table reads through the query cache: each key maps to one table, sort and
 * row limit, find_shared_read finds that entry, and shared_read hands the cache a loader built
 * from it.
 */
#include "services/shared_reads.hpp"

#include <array>

#include "db/entities.hpp"

namespace qordel::services {

namespace {

// The sort text goes to Entities::list as is; an empty one leaves the order to it.
constexpr std::array<SharedRead, 9> kSharedReads = {{
    {"branches", "branches", "-created_date", 500},
    {"users-directory", "users", "-created_date", 500},
    {"items", "items", "-created_date", 5000},
    {"sales-skus", "sales_sku", "-created_date", 5000},
    {"channel-prices", "channel_prices", "-created_date", 10000},
    {"channel-availability", "channel_availability", "-created_date", 20000},
    {"modifier-groups", "modifier_groups", "display_order", 1000},
    {"combo-definitions", "combo_definitions", "", 1000},
    {"recipes", "recipes", "", 2000},
}};

}  // namespace

const SharedRead* find_shared_read(std::string_view key) {
  for (const auto& r : kSharedReads)
    if (r.key == key) return &r;
  return nullptr;
}

std::shared_ptr<const db::json> shared_read(db::Database& db, db::QueryCache& cache, std::string_view key) {
  const SharedRead* r = find_shared_read(key);
  // An unknown key fails here, before the cache is touched.
  if (!r) throw std::invalid_argument("unknown shared read " + std::string(key));
  return cache.get(std::string(r->key), std::string(r->table), [&] {
    return db::json(db::Entities(db, std::string(r->table)).list(r->sort, r->limit));
  });
}

}  // namespace qordel::services
