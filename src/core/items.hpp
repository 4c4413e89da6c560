// Stock item rules: what a valid item form is, and the record a save
// writes. The browser checks the same rules for comfort; these decide.
#pragma once

#include <map>
#include <set>
#include <vector>
#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

inline constexpr const char* kCodeTaken = "This code already exists.";

// Field name -> message, empty when the form may be saved. `form` holds
// the dialog's fields as texts ("active"/"is_packed": "on" when set);
// `items` is the item list the code is checked against (the item with
// id `editing_id` excluded).
std::map<std::string, std::string> validateItemForm(const json& form, const json& items,
                                                    const std::string& editing_id);

// The record a save writes: trimmed texts (empty optional texts left out),
// the pack block whole, the cost block with `cost_updated_at` = `now` only
// when a cost was given. `item_code` only when creating.
json itemRecordFromForm(const json& form, bool creating, const std::string& now);

struct ItemFilters {
  std::string search;    // code or English name (any case), Arabic name as typed
  std::string source;    // "" or a source type
  std::string category;  // "" or a category
  std::string pack;      // "", "packed" or "loose"
  std::string link;      // "", "linked" or "unlinked"
  std::string sort = "item_code";  // item_code, name_en or category
  bool descending = false;
};

// The items passing the filters, sorted by the chosen column as lower-cased
// text; equal values keep the list's order. `linked_ids` holds the ids of
// items some sales SKU links to.
std::vector<const json*> filterItems(const json& items, const std::set<std::string>& linked_ids,
                                     const ItemFilters& filters);

}  // namespace qordel::core
