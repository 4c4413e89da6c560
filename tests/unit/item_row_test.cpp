// Per-line stage rules and the receipt variance of an order.
#include <gtest/gtest.h>

#include "core/item_row.hpp"
#include "core/order_variance.hpp"

using namespace qordel::core;

// Each case lists the expected "am" and "sm" deltas, where nullopt means no delta for that stage.
TEST(ItemRow, StageDeltas) {
  struct Case {
    const char* name;
    json line;
    std::optional<StageDelta> am, sm;
  };
  // The SM stage compares with the AM quantity when there is one, else with requested: 3→4 is
  // increased by 1, and 5→5 is unchanged. An empty-string quantity counts as absent.
  const std::vector<Case> cases = {
      {"untouched", {{"requested_qty", 5}}, std::nullopt, std::nullopt},
      {"am reduced, sm raised", {{"requested_qty", 5}, {"area_manager_qty", 3}, {"approved_qty", 4}},
       StageDelta{"reduced", "", -2}, StageDelta{"increased", "", 1}},
      {"sm against requested without am", {{"requested_qty", 5}, {"approved_qty", 5}}, std::nullopt,
       StageDelta{"unchanged", "", 0}},
      {"removed by am", {{"requested_qty", 5}, {"area_manager_qty", 0}, {"approved_qty", 0}, {"removed_by_stage", "area_manager"}},
       StageDelta{"removed", "AM", 0}, StageDelta{"unchanged", "", 0}},
      {"added by sm", {{"approved_qty", 2}, {"line_origin_stage", "store_manager"}}, std::nullopt, StageDelta{"added", "", 0}},
      {"empty text is absent", {{"requested_qty", 5}, {"area_manager_qty", ""}}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orderStageDelta(c.line, "am"), c.am) << c.name;
    EXPECT_EQ(orderStageDelta(c.line, "sm"), c.sm) << c.name;
  }
}

TEST(ItemRow, FinalQuantityUnavailableAndReceiptVariance) {
  const json line = {{"requested_qty", 5}, {"area_manager_qty", 4}};
  // With the flag set, the area manager's 4 is the final quantity; without it, requested 5 is.
  EXPECT_EQ(orderFinalQty(line, true), 4);
  EXPECT_EQ(orderFinalQty(line, false), 5);
  // Approving 0 on a requested line, or on a line added by the area manager, makes it unavailable.
  // A line removed by the store manager, or one requested at 0, is not.
  EXPECT_TRUE(isUnavailable(json{{"requested_qty", 5}, {"approved_qty", 0}}, true));
  EXPECT_FALSE(isUnavailable(json{{"requested_qty", 5}, {"approved_qty", 0}, {"removed_by_stage", "store_manager"}}, true));
  EXPECT_TRUE(isUnavailable(json{{"approved_qty", 0}, {"line_origin_stage", "area_manager"}}, true));
  EXPECT_FALSE(isUnavailable(json{{"requested_qty", 0}, {"approved_qty", 0}}, true));
  // Received 3 minus final 4 is −1 with the flag; minus requested 5 is −2 without it.
  EXPECT_EQ(receiptVariance(json{{"requested_qty", 5}, {"area_manager_qty", 4}, {"received_qty", 3}}, true), -1);
  EXPECT_EQ(receiptVariance(json{{"requested_qty", 5}, {"area_manager_qty", 4}, {"received_qty", 3}}, false), -2);
  // Without a received quantity, or without any ordered quantity, there is no variance.
  EXPECT_EQ(receiptVariance(json{{"requested_qty", 5}}, true), std::nullopt);
  EXPECT_EQ(receiptVariance(json{{"received_qty", 3}}, true), std::nullopt);
  // Transfer quantity 3 against a baseline of 5 is reduced by 2. A null baseline gives no delta,
  // and a line originating at the area manager counts as added.
  EXPECT_EQ(transferStageDelta(json{{"quantity", 3}}, 5), (StageDelta{"reduced", "", -2}));
  EXPECT_EQ(transferStageDelta(json{{"quantity", 3}}, nullptr), std::nullopt);
  EXPECT_EQ(transferStageDelta(json{{"line_origin_stage", "area_manager"}}, 5), (StageDelta{"added", "", 0}));
}

TEST(OrderVariance, KindsTotalsAndSnapshot) {
  const json order = {{"lines", {
      {{"requested_qty", 10}, {"sent_qty", 8}, {"received_qty", 6}},                        // short 2
      {{"requested_qty", 4}, {"approved_qty", 4}, {"received_qty", 5}},                     // over 1
      {{"line_origin_stage", "branch_receipt"}, {"received_qty", 3}},                       // extra 3
      {{"requested_qty", 0}, {"received_qty", 2}},                                          // extra: sent 0, not branch
      {{"requested_qty", 0}, {"received_qty", 2}, {"line_origin_stage", "branch"}},         // over
      {{"requested_qty", 5}, {"received_qty", 5}},                                          // match
  }}};
  // Shortage is 2 from the first line. Overage is 1 + 2 = 3. Extra is 3 + 2 = 5. Five lines are
  // affected, since only the last matches.
  const json v = computeOrderVariance(order);
  EXPECT_EQ(v["hasVariance"], true);
  std::vector<std::string> kinds;
  for (const auto& l : v["lines"]) kinds.push_back(l["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"short", "over", "extra", "extra", "over", "match"}));
  EXPECT_EQ(v["totals"], json({{"shortageQty", 2.0}, {"overageQty", 3.0}, {"extraQty", 5.0}, {"affectedLines", 5}}));
  // Short and over report units, while extra reports line counts. The parts are joined with a
  // bullet.
  EXPECT_EQ(varianceSummaryText(v), "1 short (2 units) \xE2\x80\xA2 2 over (+3 units) \xE2\x80\xA2 2 extra items");
  const auto snapshot = buildVarianceSnapshot(v);
  ASSERT_TRUE(snapshot);
  // The snapshot keeps the extra line count of 2 and the shortage quantity of 2.
  EXPECT_EQ((*snapshot)["extra_lines"], 2);
  EXPECT_EQ((*snapshot)["shortage_qty"], 2.0);

  // Sent 3 and received 3 match, so there is no variance, no summary and no snapshot.
  const json matched = computeOrderVariance({{"lines", {{{"sent_qty", 3}, {"received_qty", 3}}}}});
  EXPECT_EQ(matched["hasVariance"], false);
  EXPECT_EQ(varianceSummaryText(matched), std::nullopt);
  EXPECT_EQ(buildVarianceSnapshot(matched), std::nullopt);
  // A single extra line uses the singular "item".
  EXPECT_EQ(varianceSummaryText(computeOrderVariance({{"lines", {{{"line_origin_stage", "branch_receipt"}, {"received_qty", 1}}}}})),
            "1 extra item");
}
