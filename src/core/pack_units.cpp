/*
 * Converts, formats and validates item quantities between packs and base units. isPacked is the
 * single gate: every conversion, label and hint asks it first, so a half-configured item gets a
 * pack size of 1 and no pack text. numeric reads JSON numbers and numeric texts alike, so form
 * text and stored values take the same path. Form input enters through readOrderedQty or
 * readReceivedQty, which return a base-unit quantity or a message. The hydrate functions copy pack
 * fields from a catalogue item onto an order line before it is displayed or reviewed.
 */
#include "core/pack_units.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/fields.hpp"

namespace qordel::core {

namespace {

// Slack for floating-point noise when deciding a value is whole: 2.9999999999 counts as 3, while
// 2.999 does not.
constexpr double kWholeTolerance = 1e-9;

// A number, or a text that is entirely one; nothing otherwise.
std::optional<double> numeric(const json& v) {
  if (v.is_number()) return v.get<double>();
  // Null, booleans, objects and arrays yield nothing, which callers turn into 0 or an "Enter a
  // valid number" message.
  return v.is_string() ? strictNumber(v.get_ref<const std::string&>()) : std::nullopt;
}

// Only trailing spaces are stripped; it removes the space left before ")" when an item has no
// unit.
std::string trim_end(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

bool isPacked(const json& item) {
  if (!item.is_object() || !item.contains("is_packed") || item["is_packed"] != true) return false;
  const auto pieces = item.contains("pieces_per_pack") ? numeric(item["pieces_per_pack"]) : std::nullopt;
  // is_packed must equal JSON true, so the text "true" leaves the item loose; a positive pack size
  // and a name in at least one language are also required.
  return pieces && *pieces > 0 && (!textField(item, "pack_unit").empty() || !textField(item, "pack_unit_ar").empty());
}

// isPacked has already proved the size numeric and above 0, so the dereference holds and
// baseToPacks never divides by zero.
double piecesPerPack(const json& item) { return isPacked(item) ? *numeric(item["pieces_per_pack"]) : 1.0; }

double packsToBase(const json& item, const json& packs) { return numeric(packs).value_or(0) * piecesPerPack(item); }

// Example: 60 pieces of a 40-piece box give 1.5 packs; unreadable input gives 0.
double baseToPacks(const json& item, const json& base_qty) { return numeric(base_qty).value_or(0) / piecesPerPack(item); }

std::string formatQty(const json& value) {
  const auto v = numeric(value);
  if (!v) return "0";
  char buf[64];
  const double whole = std::round(*v);
  // Near-whole values print without decimals; a zero whole is replaced by 0.0, so a tiny negative
  // like -1e-12 prints "0" and not "-0".
  if (std::fabs(*v - whole) < kWholeTolerance) {
    std::snprintf(buf, sizeof buf, "%.0f", whole == 0 ? 0.0 : whole);
    return buf;
  }
  // Halves round away from zero, as people expect of money-like figures.
  std::snprintf(buf, sizeof buf, "%.2f", std::round(*v * 100) / 100);
  // Trailing zeros, then the dot, are trimmed: 1.50 becomes 1.5, and 1.996 becomes 2.00 and then
  // 2; %.2f always writes a dot, so the zero loop stops there.
  std::string out = buf;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  // -0.001 becomes "-0.00", trimmed to "-0", which is mapped to "0".
  return out == "-0" ? "0" : out;
}

std::optional<std::string> packLabel(const json& item, std::string_view lang) {
  if (!isPacked(item)) return std::nullopt;
  const std::string& en = textField(item, "pack_unit");
  const std::string& ar = textField(item, "pack_unit_ar");
  if (lang == "ar") return !ar.empty() ? ar : !en.empty() ? en : std::string("كرتونة");
  return !en.empty() ? en : !ar.empty() ? ar : std::string("Box");
}

std::string formatBaseQty(const json& item, const json& base_qty) {
  const std::string& unit = textField(item, "unit");
  return unit.empty() ? formatQty(base_qty) : formatQty(base_qty) + " " + unit;
}

std::optional<std::string> formatPackHint(const json& item, const json& base_qty, std::string_view lang) {
  if (!isPacked(item)) return std::nullopt;
  const double packs = baseToPacks(item, base_qty);
  // Zero packs give no hint, so a zero quantity shows only the base figure.
  if (packs == 0) return std::nullopt;
  return formatQty(packs) + " " + *packLabel(item, lang);
}

std::string formatQtyWithPack(const json& item, const json& base_qty, std::string_view lang) {
  const std::string base = formatBaseQty(item, base_qty);
  const auto hint = formatPackHint(item, base_qty, lang);
  // Example: 60 Pcs of a 40-piece Box gives "60 Pcs (= 1.5 Box)".
  return hint ? base + " (= " + *hint + ")" : base;
}

SplitQty splitQtyDisplay(const json& item, const json& base_qty, std::string_view lang) {
  return {formatBaseQty(item, base_qty), formatPackHint(item, base_qty, lang)};
}

bool isWholePackOnly(const json& item) { return isPacked(item); }

std::optional<std::string> validatePackQty(const json& value) {
  // Null, or a text of only spaces and tabs, counts as an empty entry; a number is never empty.
  if (value.is_null() || (value.is_string() && value.get_ref<const std::string&>().find_first_not_of(" \t") == std::string::npos))
    return "Quantity is required";
  const auto v = numeric(value);
  if (!v) return "Enter a valid number";
  if (*v < 0) return "Quantity cannot be negative";
  // Pack entries must be whole: 2.5 is refused, while 2.0000000001 passes and is rounded to 2 in
  // readOrderedQty.
  if (std::fabs(*v - std::round(*v)) > kWholeTolerance) return "This item can only be ordered in full boxes";
  return std::nullopt;
}

std::optional<std::string> validatePackedBaseQty(const json& item, const json& base_qty) {
  if (!isWholePackOnly(item)) return std::nullopt;
  const auto v = numeric(base_qty);
  if (!v) return "Enter a valid number";
  if (*v < 0) return "Quantity cannot be negative";
  // Checks the base quantity against whole packs: 80 pieces of a 40-piece box are 2 packs and
  // pass; 60 are 1.5 and get the message.
  const double packs = *v / piecesPerPack(item);
  if (std::fabs(packs - std::round(packs)) <= kWholeTolerance) return std::nullopt;
  const std::string label = packLabel(item).value_or("");
  const std::string plural = label.empty() ? "pack" : lowerAscii(label);
  // With label "Box", size 40 and unit "Pcs" the text ends "(1 Box = 40 Pcs)"; the plural is the
  // label through lowerAscii with "s" appended, so irregular plurals are not handled.
  return trim_end("This item can only be ordered in full " + plural + "s (1 " + (label.empty() ? "pack" : label) +
                  " = " + formatQty(piecesPerPack(item)) + " " + textField(item, "unit")) + ")";
}

namespace {

std::optional<std::string> validateBaseQty(std::string_view text) {
  // Like validatePackQty but without the whole-number rule, since base quantities may have
  // decimals.
  if (text.find_first_not_of(" \t") == std::string_view::npos) return "Quantity is required";
  const auto v = numeric(std::string(text));
  if (!v) return "Enter a valid number";
  if (*v < 0) return "Quantity cannot be negative";
  return std::nullopt;
}

}  // namespace

QtyEntry readOrderedQty(const json& line, std::string_view text) {
  // The text is wrapped as a JSON string so that validatePackQty and numeric read it the same way
  // they read a stored value.
  const json typed = std::string(text);
  if (!isWholePackOnly(line)) return readReceivedQty(text);
  if (auto error = validatePackQty(typed)) return {0, error};
  // Rounding drops the sub-tolerance noise that validatePackQty allowed; typing "3" on a 40-piece
  // box stores 120.
  return {packsToBase(line, std::round(*numeric(typed))), std::nullopt};
}

QtyEntry readReceivedQty(std::string_view text) {
  if (auto error = validateBaseQty(text)) return {0, error};
  // Decimals are kept: "2.5" stores 2.5 base units, even for a packed line.
  return {*numeric(std::string(text)), std::nullopt};
}

json packMetaFromLine(const json& line, const json& items_by_id) {
  const std::string& id = textField(line, "item_id");
  // A catalogue hit returns the whole item record, not only its pack fields; an empty id never
  // triggers a lookup.
  if (!id.empty() && items_by_id.is_object() && items_by_id.contains(id)) return items_by_id[id];
  json meta = json::object();
  for (const char* key : {"is_packed", "pack_unit", "pack_unit_ar", "pieces_per_pack", "unit"})
    if (line.is_object() && line.contains(key)) meta[key] = line[key];
  return meta;
}

namespace {

// A pack field worth keeping: a non-empty name, or a pack size above 0.
bool hasPackValue(const json& record, const char* key) {
  if (!record.is_object() || !record.contains(key)) return false;
  // The pack size counts only when numeric and above 0; the other keys count only as non-empty
  // text.
  if (std::string(key) == "pieces_per_pack") {
    const auto n = numeric(record[key]);
    return n && *n > 0;
  }
  return !textField(record, key).empty();
}

json hydrateLine(const json& line, const json& item, bool item_wins) {
  // When the item is not packed, the line is returned untouched, including any pack copies of its
  // own.
  if (!isPacked(item) || !line.is_object()) return line;
  json out = line;
  out["is_packed"] = true;
  for (const char* key : {"pack_unit", "pack_unit_ar", "pieces_per_pack"}) {
    // If the item wins, its value replaces the line's whenever it is worth keeping; otherwise it
    // only fills keys the line lacks. With line "Carton" and item "Box", display shows Carton and
    // review shows Box.
    const bool take_item = item_wins ? hasPackValue(item, key) : !hasPackValue(line, key);
    if (take_item && item.contains(key)) out[key] = item[key];
  }
  return out;
}

}  // namespace

json hydrateLineForDisplay(const json& line, const json& item) { return hydrateLine(line, item, false); }
json hydrateLineForReview(const json& line, const json& item) { return hydrateLine(line, item, true); }

}  // namespace qordel::core
