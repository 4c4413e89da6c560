/*
 * Saves a stock item. It loads the edited row when there is one, validates the form against the
 * cached list of all items, then builds the record and creates or updates it. A unique-index
 * violation becomes an item_code error in the result instead of an exception.
 */
#include "services/items.hpp"

#include "core/items.hpp"
#include "db/entities.hpp"
#include "db/values.hpp"
#include "services/shared_reads.hpp"

namespace qordel::services {

std::shared_ptr<const db::json> allItems(db::Database& db, db::QueryCache& cache) {
  return shared_read(db, cache, "items");
}

ItemSaveResult saveItem(db::Database& db, db::QueryCache& cache, const db::json& form, const std::string& editing_id) {
  ItemSaveResult result;
  const bool creating = editing_id.empty();
  db::json existing;
  if (!creating) {
    existing = db::Entities(db, "items").get(editing_id);
    // A deleted row throws instead of returning field errors.
    if (existing.is_null()) throw std::invalid_argument("This item no longer exists.");
  }
  result.errors = core::validateItemForm(form, *allItems(db, cache), editing_id);
  if (!result.ok()) return result;
  const db::json record = core::itemRecordFromForm(form, creating, db::now_iso());
  try {
    result.item = creating ? db::Entities(db, "items").create(record) : db::Entities(db, "items").update(editing_id, record);
  } catch (const db::DbError& e) {
    // The unique index decides between two saves of one code at once.
    if (e.code != "23505") throw;
    result.errors["item_code"] = core::kCodeTaken;
  }
  return result;
}

}  // namespace qordel::services
