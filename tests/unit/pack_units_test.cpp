// Pack units: the packed test, conversion, formatting and validation.
#include <gtest/gtest.h>

#include "core/pack_units.hpp"

using namespace qordel::core;

namespace {
// kBox is a fully configured pack of 40 pieces per box, with English and Arabic labels. Most of
// the conversions below are traced against it.
const json kBox = {{"is_packed", true}, {"pack_unit", "Box"}, {"pack_unit_ar", "علبة"}, {"pieces_per_pack", 40}, {"unit", "Pcs"}};
// kBag has an empty English pack_unit and a fractional count (2.5 Kg per bag). It still counts as
// packed, and its label falls back to the Arabic one.
const json kBag = {{"is_packed", true}, {"pack_unit", ""}, {"pack_unit_ar", "كيس"}, {"pieces_per_pack", 2.5}, {"unit", "Kg"}};
// kLoose has no pack fields, so it stands for an item handled only in its base unit.
const json kLoose = {{"unit", "Kg"}};
}  // namespace

TEST(PackUnits, PackedOnlyWhenFullyConfigured) {
  EXPECT_TRUE(isPacked(kBox));
  EXPECT_TRUE(isPacked(kBag));
  EXPECT_FALSE(isPacked(kLoose));
  // A zero pieces_per_pack is not packed, even with the flag and a unit set.
  EXPECT_FALSE(isPacked(json{{"is_packed", true}, {"pack_unit", "Box"}, {"pieces_per_pack", 0}}));
  // With neither pack_unit nor pack_unit_ar there is no label, so the item is not packed.
  EXPECT_FALSE(isPacked(json{{"is_packed", true}, {"pieces_per_pack", 40}}));
  EXPECT_FALSE(isPacked(json{{"is_packed", false}, {"pack_unit", "Box"}, {"pieces_per_pack", 40}}));
  // A count given as a numeric string is accepted.
  EXPECT_TRUE(isPacked(json{{"is_packed", true}, {"pack_unit", "Box"}, {"pieces_per_pack", "12"}}));
}

TEST(PackUnits, Conversion) {
  EXPECT_EQ(piecesPerPack(kBox), 40);
  EXPECT_EQ(piecesPerPack(kLoose), 1);
  // 3 boxes × 40 pieces = 120 base pieces.
  EXPECT_EQ(packsToBase(kBox, 3), 120);
  EXPECT_EQ(packsToBase(kBox, "2"), 80);
  // An unparsable pack count converts to 0 rather than throwing.
  EXPECT_EQ(packsToBase(kBox, "abc"), 0);
  // 60 / 40 = 1.5 packs; the fractional result is kept.
  EXPECT_EQ(baseToPacks(kBox, 60), 1.5);
  EXPECT_EQ(baseToPacks(kLoose, 7), 7);
}

TEST(PackUnits, Formatting) {
  // formatQty rounds to at most two decimals and drops trailing zeros, so 1/3 gives "0.33" and
  // 2.9999999999 gives "3". It turns non-numbers into "0" and accepts numeric strings.
  const std::vector<std::pair<json, std::string>> cases = {
      {3, "3"}, {2.9999999999, "3"}, {1.5, "1.5"}, {13.6, "13.6"}, {1.0 / 3, "0.33"}, {0.125, "0.13"},
      {"x", "0"}, {nullptr, "0"}, {-2.5, "-2.5"}, {"4", "4"}};
  // dump() of the input names the failing case in the message.
  for (const auto& [value, text] : cases) EXPECT_EQ(formatQty(value), text) << value.dump();
  EXPECT_EQ(packLabel(kBox), "Box");
  EXPECT_EQ(packLabel(kBox, "ar"), "علبة");
  EXPECT_EQ(packLabel(kBag), "كيس");
  // With no Arabic label, an Arabic request falls back to pack_unit.
  EXPECT_EQ(packLabel(json{{"is_packed", true}, {"pack_unit", "Tray"}, {"pieces_per_pack", 6}}, "ar"), "Tray");
  // Loose items have no label at all.
  EXPECT_EQ(packLabel(kLoose), std::nullopt);
  EXPECT_EQ(formatBaseQty(kBox, 40), "40 Pcs");
  // With no unit on the item, the base quantity is a bare number.
  EXPECT_EQ(formatBaseQty(json::object(), 4), "4");
  // The hint divides by pieces_per_pack (60 / 40 = 1.5). A zero quantity gives no hint.
  EXPECT_EQ(formatPackHint(kBox, 60), "1.5 Box");
  EXPECT_EQ(formatPackHint(kBox, 0), std::nullopt);
  // The pack hint is appended in parentheses only for packed items; a loose item gets just the
  // base text.
  EXPECT_EQ(formatQtyWithPack(kBox, 40), "40 Pcs (= 1 Box)");
  EXPECT_EQ(formatQtyWithPack(kLoose, 2.5), "2.5 Kg");
  // The base and pack texts come back separately, and the pack side uses the requested language:
  // 80 / 40 = "2 علبة".
  const auto split = splitQtyDisplay(kBox, 80, "ar");
  EXPECT_EQ(split.base, "80 Pcs");
  EXPECT_EQ(split.pack, "2 علبة");
}

TEST(PackUnits, Validation) {
  // Checks go in this order: empty or null input is required, a non-number is invalid, a negative
  // is refused, and a fraction is not a full box. Zero passes.
  const std::vector<std::pair<json, std::optional<std::string>>> packs = {
      {"", "Quantity is required"}, {nullptr, "Quantity is required"}, {"two", "Enter a valid number"},
      {-1, "Quantity cannot be negative"}, {1.5, "This item can only be ordered in full boxes"}, {3, std::nullopt},
      {"0", std::nullopt}};
  for (const auto& [value, message] : packs) EXPECT_EQ(validatePackQty(value), message) << value.dump();
  EXPECT_EQ(validatePackedBaseQty(kBox, 80), std::nullopt);
  // 50 / 40 = 1.25 boxes, so it is refused, and the message quotes the pack conversion.
  EXPECT_EQ(validatePackedBaseQty(kBox, 50), "This item can only be ordered in full boxs (1 Box = 40 Pcs)");
  EXPECT_EQ(validatePackedBaseQty(kBox, -40), "Quantity cannot be negative");
  EXPECT_EQ(validatePackedBaseQty(kBox, "x"), "Enter a valid number");
  // Loose items accept any non-negative fraction.
  EXPECT_EQ(validatePackedBaseQty(kLoose, 0.3), std::nullopt);
  // 3 / 2.5 = 1.2 bags is refused, and the Arabic label fills in for the empty pack_unit.
  EXPECT_EQ(validatePackedBaseQty(kBag, 3), "This item can only be ordered in full كيسs (1 كيس = 2.5 Kg)");
}

TEST(PackUnits, MetaFromLine) {
  const json items = {{"i1", kBox}};
  // When the item is in the map, its record comes back whole and the line's own pieces_per_pack of
  // 1 is ignored.
  EXPECT_EQ(packMetaFromLine({{"item_id", "i1"}, {"pieces_per_pack", 1}}, items), kBox);
  const json line = {{"item_id", "gone"}, {"is_packed", true}, {"pack_unit", "Tray"}, {"pieces_per_pack", 6}, {"unit", "Pcs"}, {"qty", 1}};
  // For an unknown item, only the line's pack fields are kept; item_id and qty are left out.
  EXPECT_EQ(packMetaFromLine(line, items),
            json({{"is_packed", true}, {"pack_unit", "Tray"}, {"pieces_per_pack", 6}, {"unit", "Pcs"}}));
}

TEST(PackUnits, HydrationForDisplayAndReview) {
  const json item = {{"is_packed", true}, {"pack_unit", "Carton"}, {"pack_unit_ar", "كرتون"}, {"pieces_per_pack", 24}};
  // A line stored before pack copies existed, and one with its own older copies.
  const json bare = {{"item_id", "i1"}, {"requested_qty", 48}, {"removed_by_stage", "area_manager"}};
  const json copied = {{"item_id", "i1"}, {"is_packed", false}, {"pack_unit", "Box"}, {"pieces_per_pack", 12},
                       {"requested_qty", 24}};

  // Display keeps the line's pack_unit and count, but is_packed comes back true from the item even
  // though the line stored false.
  const json shown = hydrateLineForDisplay(copied, item);
  EXPECT_EQ(shown["is_packed"], true);
  EXPECT_EQ(shown["pack_unit"], "Box") << "display keeps the line's copy";
  EXPECT_EQ(shown["pieces_per_pack"], 12);
  EXPECT_EQ(shown["pack_unit_ar"], "كرتون") << "the item fills the gap";

  // Review overwrites the pack fields with the item's current ones.
  const json reviewed = hydrateLineForReview(copied, item);
  EXPECT_EQ(reviewed["pack_unit"], "Carton") << "review takes the item's";
  EXPECT_EQ(reviewed["pieces_per_pack"], 24);
  EXPECT_EQ(reviewed["requested_qty"], 24) << "quantities untouched";

  // A bare line gains the full pack fields while its other fields stay as stored.
  const json filled = hydrateLineForReview(bare, item);
  EXPECT_TRUE(isPacked(filled));
  EXPECT_EQ(filled["removed_by_stage"], "area_manager");
  EXPECT_EQ(filled["requested_qty"], 48);

  // An item that is not (fully) packed leaves the line as stored.
  EXPECT_EQ(hydrateLineForReview(copied, kLoose), copied);
  EXPECT_EQ(hydrateLineForDisplay(bare, json{{"is_packed", true}, {"pieces_per_pack", 24}}), bare);
}

TEST(PackUnits, ReadingTypedQuantities) {
  // Each case holds one typed entry, the base quantity it should yield, and the expected error.
  struct Case {
    json line;
    const char* text;
    double base;
    std::optional<std::string> error;
  };
  // Whitespace is trimmed, and packed lines read pack counts multiplied by 40. On any error the
  // base stays 0. "2e" is rejected even though it starts with a digit.
  const std::vector<Case> ordered = {
      {kBox, "2", 80, std::nullopt},
      {kBox, " 3 ", 120, std::nullopt},
      {kBox, "1.5", 0, "This item can only be ordered in full boxes"},
      {kBox, "-1", 0, "Quantity cannot be negative"},
      {kBox, "", 0, "Quantity is required"},
      {kBox, "2e", 0, "Enter a valid number"},
      {kLoose, "0.25", 0.25, std::nullopt},
      {kLoose, "abc", 0, "Enter a valid number"},
      {kLoose, "-0.5", 0, "Quantity cannot be negative"},
  };
  for (const auto& c : ordered) {
    const auto read = readOrderedQty(c.line, c.text);
    EXPECT_EQ(read.error, c.error) << c.text;
    EXPECT_DOUBLE_EQ(read.base, c.base) << c.text;
  }
  // Receipt takes base units even for packed lines: part of a carton may arrive.
  EXPECT_DOUBLE_EQ(readReceivedQty("37.5").base, 37.5);
  // An empty receipt is refused just as an empty order is.
  EXPECT_EQ(readReceivedQty("").error, "Quantity is required");
}
