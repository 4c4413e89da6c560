/*
 * Writes one audit_log row for a workflow step: who acted, when, and whichever of the known entry
 * fields the caller supplied. Any failure is only logged.
 */
#include "services/audit.hpp"

#include <spdlog/spdlog.h>

#include "core/permissions.hpp"
#include "db/entities.hpp"
#include "db/values.hpp"

namespace qordel::services {

namespace {
// Only these keys are copied from the entry; any other key is dropped.
constexpr const char* kFields[] = {"module", "action", "entity_name", "entity_id", "reference_number",
                                   "branch_id", "branch_name", "branch_code", "old_value_summary",
                                   "new_value_summary", "notes"};
}

void logAudit(db::Database& db, const db::json& actor, const db::json& entry) noexcept {
  try {
    const bool has_actor = actor.is_object();
    std::string name;
    if (has_actor) {
      // display_name wins over full_name; only string values count, else the name stays empty.
      for (const char* key : {"display_name", "full_name"}) {
        if (name.empty() && actor.contains(key) && actor[key].is_string()) name = actor[key];
      }
    }
    db::json row = {
        {"user_email", has_actor ? actor.value("email", "system") : "system"},
        {"user_full_name", name},
        {"user_role", core::getAppRole(actor).value_or("system")},
        {"action_at", db::now_iso()},
    };
    for (const char* f : kFields)
      if (entry.contains(f)) row[f] = entry[f];
    // The row is created in its own write transaction.
    db.write([&](db::Tx& tx) { db::rows::create(tx, "audit_log", row); });
  } catch (const std::exception& e) {
    spdlog::warn("Audit log failed: {}", e.what());
  }
}

}  // namespace qordel::services
