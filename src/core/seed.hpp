// What a first-run seed adds to what already exists, so that running it
// again never creates duplicates and numbers new items after the old ones.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

// "CK-" for "Central Kitchen", else "ST-", then index + 1 with at least
// four digits: buildItemCode("Store", 0) == "ST-0001".
std::string buildItemCode(std::string_view source_type, long index);

// Seed branches whose code no existing branch has, ready to insert.
json branchesToSeed(const json& seed_branches, const json& existing_branches);

// Seed items of one source type whose English name (any letter case) no
// existing item has, numbered after the existing items of that type.
json itemsToSeed(const json& seed_items, std::string_view source_type, const json& existing_items);

}  // namespace qordel::core
