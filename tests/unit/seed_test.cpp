// First-run seed: codes, skipping what exists, numbering, and the data itself.
#include <gtest/gtest.h>

#include <map>

#include "core/seed.hpp"
#include "services/seed_data.hpp"

using namespace qordel;
using core::json;

TEST(Seed, ItemCodes) {
  EXPECT_EQ(core::buildItemCode("Store", 0), "ST-0001");
  EXPECT_EQ(core::buildItemCode("Central Kitchen", 11), "CK-0012");
  EXPECT_EQ(core::buildItemCode("Both", 9998), "ST-9999");
  EXPECT_EQ(core::buildItemCode("Store", 12344), "ST-12345");
}

TEST(Seed, BranchesSkipExistingCodes) {
  const json seed = json::array({{{"code", "A"}, {"name", "Alpha"}}, {{"code", "B"}, {"name", "Beta"}}});
  const json planned = core::branchesToSeed(seed, json::array({{{"code", "A"}}}));
  ASSERT_EQ(planned.size(), 1u);
  EXPECT_EQ(planned[0], json({{"code", "B"}, {"name", "Beta"}, {"can_order_central_kitchen_daily", true}, {"active", true}}));
  EXPECT_TRUE(core::branchesToSeed(seed, seed).empty());
}

TEST(Seed, ItemsSkipNamesAnyCaseAndNumberAfterExisting) {
  const json seed = json::array({{{"name_en", "Paper Cup"}}, {{"name_en", "Lid"}}, {{"name_en", "Straw"}}});
  const json existing = json::array({{{"name_en", "PAPER CUP"}, {"source_type", "Store"}},
                                     {{"name_en", "x"}, {"source_type", "Store"}},
                                     {{"name_en", "y"}, {"source_type", "Store"}},
                                     {{"name_en", "z"}, {"source_type", "Central Kitchen"}}});
  const json planned = core::itemsToSeed(seed, "Store", existing);
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[0]["name_en"], "Lid");
  EXPECT_EQ(planned[0]["item_code"], "ST-0004");
  EXPECT_EQ(planned[1]["item_code"], "ST-0005");
  EXPECT_EQ(planned[1]["source_type"], "Store");
  EXPECT_EQ(planned[1]["active"], true);
  EXPECT_EQ(core::itemsToSeed(seed, "Central Kitchen", existing)[0]["item_code"], "CK-0002");
}

TEST(Seed, DataHasTheCatalogueShape) {
  const json branches = services::seedRows("branches");
  ASSERT_EQ(branches.size(), 16u);
  std::map<std::string, int> types;
  for (const auto& b : branches) ++types[b["branch_type"].get<std::string>()];
  EXPECT_EQ(types, (std::map<std::string, int>{{"Drive Thru", 11}, {"Mall Branch", 2}, {"Branch", 2}, {"Airport Branch", 1}}));

  auto groups = [](const json& rows) {
    std::map<std::string, int> out;
    for (const auto& r : rows) ++out[r["category"].get<std::string>() + " / " + r["subcategory"].get<std::string>()];
    return out;
  };
  const json store = services::seedRows("store_items");
  const json ck = services::seedRows("ck_items");
  EXPECT_EQ(store.size(), 79u);
  EXPECT_EQ(ck.size(), 51u);
  EXPECT_EQ(groups(store)["General / Cartoon Supplies"], 15);
  EXPECT_EQ(groups(store)["Beverage / Bar Material"], 8);
  EXPECT_EQ(groups(ck), (std::map<std::string, int>{{"Bakery & Dessert / Bakery", 21}, {"Bakery & Dessert / Dessert", 16},
                                                   {"Coffee / Prepared Material", 14}}));
  for (const auto& row : store) EXPECT_FALSE(row["name_ar"].get<std::string>().empty()) << row["name_en"];
}
