/*
 * Checks and shapes the stock item dialog's fields and filters the item list. validateItemForm
 * reports errors per field, and itemRecordFromForm turns the same form into the record a save
 * writes. filterItems returns pointers into the caller's items array, so that array must outlive
 * the result and stay unchanged. Form values count only when they are strings; anything else reads
 * as empty.
 */
#include "core/items.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/fields.hpp"
#include "core/pack_units.hpp"

namespace qordel::core {

namespace {

std::string field(const json& form, const char* key) {
  return form.is_object() && form.contains(key) && form[key].is_string() ? form[key].get<std::string>() : "";
}
std::string trimmed(const json& form, const char* key) { return trimmedText(field(form, key)); }
// Only "on", "true" or "1" mean set; an absent or any other value is false.
bool checked(const json& form, const char* key) {
  const auto v = field(form, key);
  return v == "on" || v == "true" || v == "1";
}

constexpr const char* kOptionalTexts[] = {"name_ar", "category", "subcategory", "posting_group", "barcode", "keywords"};

}  // namespace

std::map<std::string, std::string> validateItemForm(const json& form, const json& items, const std::string& editing_id) {
  std::map<std::string, std::string> errors;
  const std::string code = trimmed(form, "item_code");
  // The code is checked only on create; a non-empty editing_id skips the check, and
  // itemRecordFromForm writes item_code only when creating.
  if (editing_id.empty()) {
    if (code.empty()) errors["item_code"] = "Item code is required.";
    else if (items.is_array()) {
      // Compared case-insensitively, so "ab-1" is taken when "AB-1" exists; the first match ends
      // the scan.
      const std::string key = lowerAscii(code);
      for (const auto& item : items) {
        if (lowerAscii(textField(item, "item_code")) == key) {
          errors["item_code"] = kCodeTaken;
          break;
        }
      }
    }
  }
  if (trimmed(form, "name_en").empty()) errors["name_en"] = "English name is required.";
  if (trimmed(form, "unit").empty()) errors["unit"] = "Base unit is required.";
  const std::string source = field(form, "source_type");
  if (source != "Store" && source != "Central Kitchen" && source != "Both") errors["source_type"] = "Choose a source type.";
  // An empty cost is allowed; a given one must parse with strictNumber and must not be below 0.
  if (const auto cost = trimmed(form, "cost_per_base_unit"); !cost.empty()) {
    const auto value = strictNumber(cost);
    if (!value) errors["cost_per_base_unit"] = "Cost must be a number.";
    else if (*value < 0) errors["cost_per_base_unit"] = "Cost cannot be negative.";
  }
  if (checked(form, "is_packed")) {
    if (trimmed(form, "pack_unit").empty()) errors["pack_unit"] = "Pack unit is required for packed items.";
    const auto pieces = strictNumber(trimmed(form, "pieces_per_pack"));
    // A count that does not parse, or is 0 or below, is rejected.
    if (!pieces || *pieces <= 0) errors["pieces_per_pack"] = "Pieces per pack must be greater than 0.";
  }
  return errors;
}

json itemRecordFromForm(const json& form, bool creating, const std::string& now) {
  // active is always written, as false when unchecked; source_type is stored untrimmed, as
  // validated.
  json record = {{"name_en", trimmed(form, "name_en")},
                 {"source_type", field(form, "source_type")},
                 {"unit", trimmed(form, "unit")},
                 {"active", checked(form, "active")}};
  if (creating) record["item_code"] = trimmed(form, "item_code");
  for (const char* key : kOptionalTexts) {
    const std::string value = trimmed(form, key);
    if (!value.empty()) record[key] = value;  // an emptied field keeps what is stored
  }
  // The pack block is written whole, so switching packs off leaves nothing stale.
  if (checked(form, "is_packed")) {
    record["is_packed"] = true;
    record["pack_unit"] = trimmed(form, "pack_unit");
    record["pack_unit_ar"] = trimmed(form, "pack_unit_ar");
    // A count that does not parse is stored as 0, a case validateItemForm reports as an error.
    record["pieces_per_pack"] = strictNumber(trimmed(form, "pieces_per_pack")).value_or(0);
  } else {
    record["is_packed"] = false;
    record["pack_unit"] = "";
    record["pack_unit_ar"] = "";
    record["pieces_per_pack"] = 0;
  }
  const auto cost = strictNumber(trimmed(form, "cost_per_base_unit"));
  // A missing or unparseable cost is stored as null, and cost_updated_at is then left out of the
  // record.
  record["cost_per_base_unit"] = cost ? json(*cost) : json(nullptr);
  record["cost_currency"] = "SAR";
  if (cost) record["cost_updated_at"] = now;
  return record;
}

std::vector<const json*> filterItems(const json& items, const std::set<std::string>& linked_ids,
                                     const ItemFilters& f) {
  // The needle is trimmed and lower-cased for the code and English name, while the Arabic name is
  // matched against the search exactly as typed.
  const std::string needle = lowerAscii(trimmedText(f.search));
  std::vector<const json*> kept;
  if (!items.is_array()) return kept;
  for (const auto& item : items) {
    // An item is dropped only when the search matches none of the English name, the code and the
    // Arabic name.
    if (!needle.empty() && lowerAscii(textField(item, "name_en")).find(needle) == std::string::npos &&
        lowerAscii(textField(item, "item_code")).find(needle) == std::string::npos &&
        (f.search.empty() || textField(item, "name_ar").find(f.search) == std::string::npos))
      continue;
    if (!f.source.empty() && textField(item, "source_type") != f.source) continue;
    if (!f.category.empty() && textField(item, "category") != f.category) continue;
    if (!f.pack.empty() && isPacked(item) != (f.pack == "packed")) continue;
    // Linked means the item's id is in linked_ids; "linked" keeps those, any other non-empty value
    // keeps the rest.
    if (!f.link.empty() && (linked_ids.count(textField(item, "id")) > 0) != (f.link == "linked")) continue;
    kept.push_back(&item);
  }
  // Any sort value other than name_en or category falls back to item_code.
  const std::string column = f.sort == "name_en" || f.sort == "category" ? f.sort : "item_code";
  std::vector<std::pair<std::string, const json*>> keyed;
  keyed.reserve(kept.size());
  // Keys are lower-cased once up front rather than in every comparison.
  for (const json* item : kept) keyed.emplace_back(lowerAscii(textField(*item, column.c_str())), item);
  // Descending swaps the comparison instead of reversing the result, so stable_sort keeps equal
  // keys in list order in both directions.
  std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    return f.descending ? b.first < a.first : a.first < b.first;
  });
  std::vector<const json*> out;
  out.reserve(keyed.size());
  for (const auto& [_, item] : keyed) out.push_back(item);
  return out;
}

}  // namespace qordel::core
