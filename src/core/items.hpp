// Stock item rules: what a valid item form is, and the record a save
// writes. The browser checks the same rules for comfort; these decide.
#pragma once

#include <map>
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

}  // namespace qordel::core
