// The catalogue overview's health rules and the guide strip.
#include <gtest/gtest.h>

#include "core/catalog.hpp"

using namespace qordel::core;

// With all counts zero, each of the seven cards is empty, has count 0 and has no gap text.
TEST(CatalogOverview, AnEmptyCatalogueIsEmptyEverywhere) {
  const auto cards = overviewCards({});
  ASSERT_EQ(cards.size(), 7u);
  for (const auto& c : cards) {
    EXPECT_EQ(c["health"], "empty") << c["title"];
    EXPECT_EQ(c["count"], 0) << c["title"];
    EXPECT_FALSE(c.contains("gap")) << c["title"];
  }
}

TEST(CatalogOverview, GapsMakeLayersNeedReview) {
  // Counts are set so several layers have gaps: one unlinked SKU, two combos without definitions,
  // two recipe SKUs without a BOM, and four unmapped SKUs.
  OverviewCounts c{};
  c.items = 5;
  c.sellable = 20;
  c.combos = 12;
  c.combo_definitions = 10;
  c.direct = 6;
  c.unlinked = 1;
  c.recipe = 2;
  c.recipe_missing_bom = 2;
  c.price_rows = 30;
  c.unmapped = 4;
  const auto cards = overviewCards(c);
  EXPECT_EQ(cards[0]["health"], "ok");
  EXPECT_EQ(cards[1]["health"], "warn");
  // The gap text carries the number of the count it reports: unlinked is 1.
  EXPECT_EQ(cards[1]["gap"], "1 simple SKUs not linked to stock");
  EXPECT_EQ(cards[2]["health"], "warn");
  EXPECT_EQ(cards[2]["gap"], "2 combos missing definition");
  EXPECT_EQ(cards[3]["health"], "empty");
  EXPECT_EQ(cards[4]["gap"], "2 recipe SKUs missing BOM");
  EXPECT_EQ(cards[5]["health"], "ok");
  // The last card expects a count of 16 along with a gap for the 4 unmapped SKUs.
  EXPECT_EQ(cards[6]["count"], 16);
  EXPECT_EQ(cards[6]["gap"], "4 SKUs not yet mapped to Odoo");
}

TEST(CatalogGuide, CurrentDoneAndTools) {
  // Layer 3 is one-based: index 2 is current, index 1 is done and index 3 is not yet done.
  const auto guide = catalogGuide(3);
  EXPECT_EQ(guide["heading"], "Layer 3 of 7 \xC2\xB7 Catalog architecture");
  EXPECT_EQ(guide["layers"][1]["done"], true);
  EXPECT_EQ(guide["layers"][2]["current"], true);
  EXPECT_EQ(guide["layers"][3]["done"], false);
  // Layer 0 with a tool name marks that tool as current in its own heading, and no layer is done.
  const auto tool = catalogGuide(0, "health");
  EXPECT_EQ(tool["heading"], "Branch Operations \xC2\xB7 Tooling around the Pricing layer");
  EXPECT_EQ(tool["tools"][2]["current"], true);
  EXPECT_EQ(tool["layers"][0]["done"], false);
}
