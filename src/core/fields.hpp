// Reading a text column of a record: the value when it is a text, else the
// empty text. Records are JSON objects keyed by column, as stored.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

// One lookup and no copy: this runs for every cell of large lists.
inline const std::string& textField(const nlohmann::json& record, const char* column) {
  static const std::string none;
  if (!record.is_object()) return none;
  const auto it = record.find(column);
  return it != record.end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}

}  // namespace qordel::core
