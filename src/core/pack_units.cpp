#include "core/pack_units.hpp"

#include "core/fields.hpp"

namespace qordel::core {

namespace {
}  // namespace

bool isPacked(const nlohmann::json& item) {
  if (!item.is_object() || !item.contains("is_packed") || item["is_packed"] != true) return false;
  const double pieces = item.contains("pieces_per_pack") && item["pieces_per_pack"].is_number()
                            ? item["pieces_per_pack"].get<double>()
                            : 0.0;
  return pieces > 0 && (!textField(item, "pack_unit").empty() || !textField(item, "pack_unit_ar").empty());
}

std::string packLabel(const nlohmann::json& item) {
  for (const char* key : {"pack_unit", "pack_unit_ar"}) {
    const auto v = textField(item, key);
    if (!v.empty()) return v;
  }
  return "Box";
}

}  // namespace qordel::core
