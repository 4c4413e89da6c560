/*
 * Stores an audit row of a review decision's line and request diffs, and lists those rows for an
 * entity in creation order. Recording is noexcept and never fails the caller. If the totals or
 * summary cannot be computed, it returns without inserting. If the insert fails, it logs the error
 * and rolls back to a savepoint.
 */
#include "services/revisions.hpp"

#include <spdlog/spdlog.h>

#include "core/fields.hpp"
#include "core/permissions.hpp"
#include "core/revisions.hpp"
#include "db/entities.hpp"

namespace qordel::services {

namespace {

// The record's own branch, else the branch it sends from (transfers).
db::json branchField(const db::json& record, const char* own, const char* source) {
  // A missing, null or empty-string own field falls back to the source field; a transfer with no
  // branch_id takes from_branch_id.
  if (record.contains(own) && !record[own].is_null() && record[own] != "") return record[own];
  return record.value(source, db::json());
}

}  // namespace

RecordedRevision recordRevisionDiff(db::Tx& tx, const db::json& user, const db::json& record,
                                    const ReviewDecision& d) noexcept {
  RecordedRevision out;
  try {
    // Non-array diffs become empty arrays, so the totals and the stored row always hold arrays.
    out.line_diffs = d.line_diffs.is_array() ? d.line_diffs : db::json::array();
    out.request_diffs = d.request_diffs.is_array() ? d.request_diffs : db::json::array();
    out.totals = core::totalsFromLineDiffs(out.line_diffs);
    out.totals["request_fields_changed"] = out.request_diffs.size();
    out.summary = core::summaryText(out.totals, out.request_diffs, d.decision);
  } catch (const std::exception& e) {
    // Returning here skips the insert and leaves id empty, but fields already computed stay in
    // out.
    spdlog::error("Revision diff not computed: {}", e.what());
    return out;
  }

  try {
    // Without an app role, the row records role system and label User.
    const auto role = core::getAppRole(user);
    db::json row = {
        {"workflow", d.workflow},
        {"entity_id", record.is_object() ? record.value("id", db::json()) : db::json()},
        {"reference_number", core::textField(record, "reference_number")},
        {"branch_id", branchField(record, "branch_id", "from_branch_id")},
        {"branch_name", branchField(record, "branch_name", "from_branch_name")},
        {"stage", d.stage},
        {"actor_email", core::textField(user, "email")},
        {"actor_role", role.value_or("system")},
        {"actor_role_label", role ? std::string(core::roleShort(*role)) : "User"},
        {"decision", d.decision},
        {"before_status", d.before_status},
        {"after_status", d.after_status},
        {"line_diffs", out.line_diffs},
        {"request_diffs", out.request_diffs},
        {"totals", out.totals},
        {"summary_text", out.summary},
    };
    if (!d.decision_reason.empty()) row["decision_reason"] = d.decision_reason;
    // The savepoint confines a failed insert so that rolling back to it leaves the caller's
    // transaction usable where a failed statement would abort it.
    tx.execute("SAVEPOINT revision_diff");
    try {
      out.id = db::rows::create(tx, "revision_diffs", row)["id"].get<std::string>();
      tx.execute("RELEASE SAVEPOINT revision_diff");
    } catch (...) {
      // If the release fails after the id was set, the id is cleared so out never names a row that
      // was rolled back.
      out.id.reset();
      tx.execute("ROLLBACK TO SAVEPOINT revision_diff");
      // Rethrown to the outer handler, which only logs it.
      throw;
    }
  } catch (const std::exception& e) {
    spdlog::error("Revision diff not recorded for {} {}: {}", d.workflow, core::textField(record, "id"),
                  e.what());
  }
  return out;
}

std::vector<db::json> revisionDiffsFor(db::Tx& tx, const std::string& entity_id) {
  // Filters on entity_id alone, so rows of every workflow sharing that id come back, oldest first.
  return db::rows::filter(tx, "revision_diffs", {{"entity_id", entity_id}}, "created_at");
}

}  // namespace qordel::services
