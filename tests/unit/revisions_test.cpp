// Line diffs, their totals and the one-line summary of a review.
#include <gtest/gtest.h>

#include "core/revisions.hpp"

using namespace qordel::core;

namespace {

json line(const char* id, json fields) {
  fields["item_id"] = id;
  fields["unit"] = "Kg";
  return fields;
}

// change_type per item, in diff order.
std::vector<std::pair<std::string, std::string>> changes(const json& diffs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& d : diffs) out.emplace_back(d["item_id"], d["change_type"]);
  return out;
}

}  // namespace

TEST(Revisions, OrderReviewDiffs) {
  const auto* am = stageQtyField("order", "area_manager_review");
  ASSERT_NE(am, nullptr);
  const json before = {line("a", {{"requested_qty", 10}}), line("b", {{"requested_qty", 4}}),
                       line("c", {{"requested_qty", 2}})};
  // a reduced by 5, b kept, c removed (kept at 0 on an order), d added.
  const json after = {line("a", {{"requested_qty", 10}, {"area_manager_qty", 5}}),
                      line("b", {{"requested_qty", 4}, {"area_manager_qty", 4}}),
                      line("c", {{"requested_qty", 2}, {"area_manager_qty", 0}, {"removed_by_stage", "area_manager"}}),
                      line("d", {{"area_manager_qty", 10}, {"line_origin_stage", "area_manager"}})};
  const json diffs = diffLines(before, after, am->field, am->fallbacks);
  EXPECT_EQ(changes(diffs), (std::vector<std::pair<std::string, std::string>>{
                                {"a", "reduced"}, {"b", "unchanged"}, {"c", "reduced"}, {"d", "added"}}));
  EXPECT_EQ(diffs[0]["before_qty"], 10) << "falls back to the requested quantity";
  EXPECT_EQ(diffs[0]["delta"], -5);
  EXPECT_EQ(diffs[3]["delta"], 10);
  EXPECT_EQ(approvalDecision(diffs), "approved_with_changes");

  const json totals = totalsFromLineDiffs(diffs);
  EXPECT_EQ(totals["lines_reduced"], 2);
  EXPECT_EQ(totals["lines_added"], 1);
  EXPECT_EQ(totals["lines_unchanged"], 1);
  EXPECT_EQ(totals["qty_reduced"], 7);
  EXPECT_EQ(totals["qty_increased"], 10);
  EXPECT_EQ(totals["net_qty_delta"], 3);
  EXPECT_EQ(summaryText(totals, json::array(), "approved_with_changes"),
            "Revised 2 lines · +1 added · +3 net units");
}

TEST(Revisions, StoreManagerReviewFallsBackToRequested) {
  const auto* sm = stageQtyField("order", "store_manager_review");
  ASSERT_NE(sm, nullptr);
  const json lines = {line("a", {{"requested_qty", 6}})};
  json approved = lines;
  approved[0]["approved_qty"] = 6;
  const json diffs = diffLines(lines, approved, sm->field, sm->fallbacks);
  EXPECT_EQ(approvalDecision(diffs), "approved");
  EXPECT_EQ(summaryText(totalsFromLineDiffs(diffs), json::array(), "approved"), "Approved without changes");
}

TEST(Revisions, RemovedTransferLineAndSummaries) {
  const json diffs = diffLines(json::array({line("t", {{"quantity", 3}})}), json::array(), "quantity");
  ASSERT_EQ(diffs.size(), 1u);
  EXPECT_EQ(diffs[0]["change_type"], "removed");
  EXPECT_EQ(diffs[0]["before_qty"], 3);
  EXPECT_EQ(diffs[0]["unit"], "Kg") << "taken from the line before";
  const json totals = totalsFromLineDiffs(diffs);
  EXPECT_EQ(totals["qty_reduced"], 3);

  struct Case {
    json totals;
    json request_diffs;
    const char* decision;
    const char* text;
  };
  const json none = totalsFromLineDiffs(json::array());
  const std::vector<Case> cases = {
      {totals, json::array(), "approved_with_changes", "1 removed · -3 net units"},
      {none, json::array(), "rejected", "Rejected"},
      {none, json::array(), "received", "Received"},
      {none, json::array(), "approved_with_changes", "No changes"},
      {none, json::array({{{"field", "reason"}}, {{"field", "date"}}}), "approved", "2 fields updated"},
      {totalsFromLineDiffs(json::array({{{"change_type", "increased"}, {"delta", 1.5}}})), json::array({{}}),
       "approved", "Revised 1 line · +1.5 net units · 1 field updated"},
  };
  for (const auto& c : cases) EXPECT_EQ(summaryText(c.totals, c.request_diffs, c.decision), c.text);
}

TEST(Revisions, RoleLabelsAndStageFields) {
  EXPECT_EQ(roleShort("area_manager"), "AM");
  EXPECT_EQ(roleShort("super_admin"), "Admin");
  EXPECT_EQ(roleShort("operations_manager"), "Ops");
  EXPECT_EQ(roleShort("quality"), "User");
  EXPECT_EQ(stageQtyField("order", "branch_receipt")->field, "received_qty");
  EXPECT_EQ(stageQtyField("transfer", "branch_receipt")->field, "received_quantity");
  EXPECT_EQ(stageQtyField("waste", "quality_review")->field, "quantity");
  EXPECT_EQ(stageQtyField("waste", "branch_receipt"), nullptr);
}
