// Recording reviewer decisions as revision diffs. A review never fails
// because its diff could not be written: the caller still gets the summary
// for its timeline notes and audit text, only without a diff to link to.
#pragma once

#include <optional>
#include <string>

#include "db/database.hpp"

namespace qordel::services {

struct ReviewDecision {
  std::string workflow;  // "order", "transfer", "waste", "exception"
  std::string stage;     // e.g. "area_manager_review"
  std::string decision;  // "approved", "approved_with_changes", "rejected"
  std::string decision_reason;
  std::string before_status;
  std::string after_status;
  db::json line_diffs = db::json::array();
  db::json request_diffs = db::json::array();
};

struct RecordedRevision {
  std::optional<std::string> id;  // none when the write failed
  std::string summary;
  db::json totals;
  db::json line_diffs;
  db::json request_diffs;
};

// Writes the diff inside the caller's transaction, so it commits or rolls
// back with the review itself; a failed insert is undone on its own and
// leaves the transaction usable. Never throws.
RecordedRevision recordRevisionDiff(db::Tx& tx, const db::json& user, const db::json& record,
                                    const ReviewDecision& decision) noexcept;

// The diffs of one reviewed record, oldest first.
std::vector<db::json> revisionDiffsFor(db::Tx& tx, const std::string& entity_id);

}  // namespace qordel::services
