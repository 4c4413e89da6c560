// The audit trail's one writer. Best effort: a failed write is logged as
// "Audit log failed:" and never reaches the workflow step that called it.
#pragma once

#include "db/database.hpp"

namespace qordel::services {

// `entry` holds module, action, entity_name, entity_id, reference_number,
// branch_id, branch_name, branch_code, old_value_summary,
// new_value_summary and notes; `actor` is the acting user (null: "system").
void logAudit(db::Database& db, const db::json& actor, const db::json& entry) noexcept;

}  // namespace qordel::services
