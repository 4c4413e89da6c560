#include "core/pack_units.hpp"

namespace qordel::core {

namespace {
const std::string& text_of(const nlohmann::json& o, const char* key) {
  static const std::string none;
  if (!o.is_object()) return none;
  const auto it = o.find(key);
  return it != o.end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}
}  // namespace

bool isPacked(const nlohmann::json& item) {
  if (!item.is_object() || !item.contains("is_packed") || item["is_packed"] != true) return false;
  const double pieces = item.contains("pieces_per_pack") && item["pieces_per_pack"].is_number()
                            ? item["pieces_per_pack"].get<double>()
                            : 0.0;
  return pieces > 0 && (!text_of(item, "pack_unit").empty() || !text_of(item, "pack_unit_ar").empty());
}

std::string packLabel(const nlohmann::json& item) {
  for (const char* key : {"pack_unit", "pack_unit_ar"}) {
    const auto v = text_of(item, key);
    if (!v.empty()) return v;
  }
  return "Box";
}

}  // namespace qordel::core
