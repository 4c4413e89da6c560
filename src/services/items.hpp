// Saving stock items: the rules checked again on the server against the
// stored list, and a duplicate code caught by the database when two saves
// race, so exactly one of them stores.
#pragma once

#include <map>
#include <string>

#include "db/database.hpp"
#include "db/query_cache.hpp"

namespace qordel::services {

struct ItemSaveResult {
  db::json item;                              // the stored row on success
  std::map<std::string, std::string> errors;  // field -> message otherwise
  bool ok() const { return errors.empty(); }
};

// `editing_id` empty: create. Editing never changes `item_code`.
ItemSaveResult saveItem(db::Database& db, db::QueryCache& cache, const db::json& form, const std::string& editing_id);

// The shared item list (query key `items`).
std::shared_ptr<const db::json> allItems(db::Database& db, db::QueryCache& cache);

}  // namespace qordel::services
