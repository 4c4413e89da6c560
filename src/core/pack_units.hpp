// Pack units: items that branches order by the pack (a box of 40 pieces)
// while stock is kept in the base unit.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

// Packed only when is_packed is set, pieces_per_pack is above 0 and a pack
// name exists in either language; a half-configured item is loose.
bool isPacked(const nlohmann::json& item);
// pack_unit, else pack_unit_ar, else "Box".
std::string packLabel(const nlohmann::json& item);

}  // namespace qordel::core
