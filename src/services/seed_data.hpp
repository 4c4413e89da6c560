// The seed data of a new installation (seed/*.json, embedded at build
// time): branches, store-warehouse items and central-kitchen items.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace qordel::services {

const std::map<std::string, std::string>& embedded_seed_files();

// "branches", "store_items" or "ck_items", parsed.
nlohmann::json seedRows(const std::string& name);

}  // namespace qordel::services
