// Pack units: some items ship in packs (a box of 40 pieces) while stock and
// every stored quantity stay in the base unit. The one place where pack and
// base quantities are converted, formatted and validated. `item` may be a
// catalogue item or an order line carrying the same pack fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

// Packed only when is_packed is set, pieces_per_pack is above 0 and a pack
// name exists in either language; a half-configured item is loose.
bool isPacked(const json& item);
// pieces_per_pack when packed, else 1.
double piecesPerPack(const json& item);
// Quantities given as numbers or numeric texts; anything else counts as 0.
double packsToBase(const json& item, const json& packs);
double baseToPacks(const json& item, const json& base_qty);

// A whole number when within 1e-9 of one; else at most 2 decimals without
// trailing zeros; "0" for anything not a number.
std::string formatQty(const json& value);

// English: pack_unit, else pack_unit_ar, else "Box"; Arabic ("ar"):
// pack_unit_ar, else pack_unit, else "كرتونة". Nothing when not packed.
std::optional<std::string> packLabel(const json& item, std::string_view lang = "en");

std::string formatBaseQty(const json& item, const json& base_qty);                  // "40 Pcs"
std::optional<std::string> formatPackHint(const json& item, const json& base_qty,   // "1.5 Box"
                                          std::string_view lang = "en");
std::string formatQtyWithPack(const json& item, const json& base_qty,               // "40 Pcs (= 1 Box)"
                              std::string_view lang = "en");
struct SplitQty {
  std::string base;
  std::optional<std::string> pack;
};
SplitQty splitQtyDisplay(const json& item, const json& base_qty, std::string_view lang = "en");

// Every packed item is ordered and approved in whole packs; a future
// per-item allowance of part packs changes only this.
bool isWholePackOnly(const json& item);

// Nothing when valid, else the message to show.
std::optional<std::string> validatePackQty(const json& value);
std::optional<std::string> validatePackedBaseQty(const json& item, const json& base_qty);

// A quantity as typed into a form, read the way the server decides it:
// `base` in base units, or the message to show (and nothing is stored).
struct QtyEntry {
  double base = 0;
  std::optional<std::string> error;
};
// At a review or when adding a line: whole packs for whole-pack-only lines,
// else base units with decimals.
QtyEntry readOrderedQty(const json& line, std::string_view text);
// At receipt: base units with decimals for every line, packed or not.
QtyEntry readReceivedQty(std::string_view text);

// The catalogue item of the line when `items_by_id` knows it, else the
// line's own copies of the pack fields.
json packMetaFromLine(const json& line, const json& items_by_id);

// Lines stored before pack copies existed, or whose item was later made
// packed, still follow the pack rules: both project the line onto its live
// catalogue item when that item is packed, and return the line unchanged
// otherwise. Quantities and removal marks are never touched.
// For display: the line keeps its own pack copies; the item fills gaps.
json hydrateLineForDisplay(const json& line, const json& item);
// For review and receipt: the item's pack values win; the line's copies
// only fill gaps.
json hydrateLineForReview(const json& line, const json& item);

}  // namespace qordel::core
