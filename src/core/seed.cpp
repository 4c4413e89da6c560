/*
 * Works out which rows a seed run should insert by checking the seed data against existing rows.
 * Branches are matched by code and items by lower-cased English name. New items are numbered after
 * the existing items of the same source type. Both functions build and return new JSON arrays from
 * their const inputs.
 */
#include "core/seed.hpp"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/fields.hpp"

namespace qordel::core {

namespace {
}  // namespace

std::string buildItemCode(std::string_view source_type, long index) {
  char digits[24];
  // %04ld pads to at least four digits but allows more: index 12344 gives 12345.
  std::snprintf(digits, sizeof digits, "%04ld", index + 1);
  return std::string(source_type == "Central Kitchen" ? "CK-" : "ST-") + digits;
}

json branchesToSeed(const json& seed_branches, const json& existing) {
  std::set<std::string> codes;
  for (const auto& b : existing) codes.insert(textField(b, "code"));
  json out = json::array();
  for (const auto& b : seed_branches) {
    // Only codes of existing branches are in the set, so a matching seed branch is skipped
    // whatever its other fields hold.
    if (codes.count(textField(b, "code"))) continue;
    json row = b;
    row["can_order_central_kitchen_daily"] = true;
    row["active"] = true;
    out.push_back(row);
  }
  return out;
}

json itemsToSeed(const json& seed_items, std::string_view source_type, const json& existing) {
  std::set<std::string> names;
  long of_type = 0;
  for (const auto& item : existing) {
    names.insert(lowerAscii(textField(item, "name_en")));
    if (textField(item, "source_type") == source_type) ++of_type;
  }
  json out = json::array();
  for (const auto& item : seed_items) {
    // Names of existing items of every source type count here, so a name already used by an item
    // of another type is also skipped.
    if (names.count(lowerAscii(textField(item, "name_en")))) continue;
    json row = item;
    // Numbering continues from the existing count of this type plus the rows already chosen. With
    // 3 existing Store items, the first new one gets ST-0004 and the second ST-0005.
    row["item_code"] = buildItemCode(source_type, of_type + static_cast<long>(out.size()));
    row["source_type"] = source_type;
    row["active"] = true;
    out.push_back(row);
  }
  return out;
}

}  // namespace qordel::core
