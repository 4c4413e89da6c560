// Revision diffs: what a reviewer changed on a record's lines, counted and
// summed up in one line. Orders, transfers, waste and exception decisions
// all describe their reviews this way, so screens, documents and the audit
// tell the same story.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

// "AM", "SM", "CK Manager", "Ops", "Branch", "Driver", "Admin"; "User" for
// any other role or none.
std::string_view roleShort(std::string_view role);

// The line quantity a stage of a workflow edits, and for a before-line
// that lacks it, the earlier stages' fields to try in order.
struct StageQtyField {
  std::string_view workflow;
  std::string_view stage;
  std::string_view field;
  std::span<const std::string_view> fallbacks;
};
std::span<const StageQtyField> stageQtyFields();
const StageQtyField* stageQtyField(std::string_view workflow, std::string_view stage);

// Line diffs by item_id: "added", "removed", "increased", "reduced" or
// "unchanged", with before_qty, after_qty and delta (after - before; 0 for
// removed lines) as numbers.
json diffLines(const json& before, const json& after, std::string_view qty_field,
               std::span<const std::string_view> fallbacks = {});
// lines_added, lines_removed, lines_increased, lines_reduced,
// lines_unchanged, qty_increased, qty_reduced, net_qty_delta,
// request_fields_changed (0 here).
json totalsFromLineDiffs(const json& line_diffs);
// "Revised 1 line · +1 added · +5 net units"; without changes a text per
// decision ("Approved without changes", "Rejected", ...).
std::string summaryText(const json& totals, const json& request_diffs, std::string_view decision);
// "approved_with_changes" when any line changed, else "approved".
std::string_view approvalDecision(const json& line_diffs);

}  // namespace qordel::core
