// Reading the columns of a record: the value when it is a text, else the
// empty text. Records are JSON objects keyed by column, as stored.
#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::core {

// One lookup and no copy: this runs for every cell of large lists.
inline const std::string& textField(const nlohmann::json& record, const char* column) {
  static const std::string none;
  if (!record.is_object()) return none;
  const auto it = record.find(column);
  return it != record.end() && it->is_string() ? it->get_ref<const std::string&>() : none;
}

// Text without blanks at either end.
inline std::string trimmedText(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// Text with ASCII letters lower-cased (codes, e-mails, search needles).
inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A finite number written as the whole text (blanks around it allowed);
// nothing for anything else. For checking what a user typed.
inline std::optional<double> strictNumber(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string s(text.substr(first, text.find_last_not_of(" \t") - first + 1));
  char* end = nullptr;
  const double d = std::strtod(s.c_str(), &end);
  if (end != s.c_str() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// A quantity: a number, or a text holding one; nothing when null or an
// empty text. A text that is not a number reads as 0.
inline std::optional<double> quantityValue(const nlohmann::json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  if (!value.is_string() || value.get_ref<const std::string&>().empty()) return std::nullopt;
  char* end = nullptr;
  const auto& text = value.get_ref<const std::string&>();
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : v;
}

// A quantity column; nothing when the column is absent.
inline std::optional<double> quantityField(const nlohmann::json& record, const char* column) {
  if (!record.is_object()) return std::nullopt;
  const auto it = record.find(column);
  return it == record.end() ? std::nullopt : quantityValue(*it);
}

// A column's value by reference, null when absent.
inline const nlohmann::json& fieldOrNull(const nlohmann::json& record, const char* column) {
  static const nlohmann::json none;
  if (!record.is_object()) return none;
  const auto it = record.find(column);
  return it == record.end() ? none : *it;
}

// The list itself (never a copy), or an empty one when it is not a list.
inline const nlohmann::json& listOrEmpty(const nlohmann::json& list) {
  static const nlohmann::json empty = nlohmann::json::array();
  return list.is_array() ? list : empty;
}

}  // namespace qordel::core
