// The reads every screen shares (branches, users directory, items and the
// catalogue keys), served from the query cache under one key each.
#pragma once

#include <string>
#include <string_view>

#include "db/database.hpp"
#include "db/query_cache.hpp"

namespace qordel::services {

struct SharedRead {
  std::string_view key;
  std::string_view table;
  std::string_view sort;
  long limit;  // the largest any screen asks of this key
};

const SharedRead* find_shared_read(std::string_view key);

// The rows of a shared read; throws db::LoadFailure after its retry.
std::shared_ptr<const db::json> shared_read(db::Database& db, db::QueryCache& cache, std::string_view key);

}  // namespace qordel::services
