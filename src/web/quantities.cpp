/*
 * Builds the JSON data the quantity partials render: steppers, pack-aware inputs, quantity cells,
 * variance text, pack-rule chips, item identity cells, change pills and revision summaries. Each
 * function reads a line's pack fields through core helpers (isPacked, baseToPacks, formatBaseQty
 * and the like) and turns a base quantity into display strings. The small helpers in the anonymous
 * namespace (fieldText, packLabelOf, packRule, packData) are shared by the public functions.
 * packAwareStepper and receiptQtyInput both delegate the field itself to quantityStepper, and
 * stageQtyCell takes its change pill from diffPill. No state is kept between calls.
 */
#include "web/quantities.hpp"

#include <charconv>
#include <cmath>

#include "core/fields.hpp"
#include "core/pack_units.hpp"

namespace qordel::web {

using core::formatQty;
using core::textField;

namespace {

// The typographic minus sign, used for negative amounts in variance text, pills and revision rows
// in place of an ASCII hyphen.
constexpr std::string_view MINUS = "\u2212";

// The stepper's field text: whole numbers without decimals, others as they are.
std::string fieldText(const json& value) {
  // A null or non-numeric value gives an empty field.
  const auto v = core::quantityValue(value);
  if (!v) return "";
  // Whole values go through long long so 3.0 prints as "3" instead of std::to_string's "3.000000";
  // the 1e15 bound keeps the cast inside long long's range. Anything else, such as 2.5, uses
  // to_chars' shortest text that reads back to the same double.
  if (*v == std::trunc(*v) && std::fabs(*v) < 1e15) return std::to_string(static_cast<long long>(*v));
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, *v).ptr;
  return std::string(buf, end);
}

// An empty label when the line has no pack label.
std::string packLabelOf(const json& line) { return core::packLabel(line).value_or(""); }

// "1 Box = 40 Pcs": the pack rule, shown where a packed quantity is 0.
std::string packRule(const json& line) {
  return "1 " + packLabelOf(line) + " = " + core::formatBaseQty(line, core::piecesPerPack(line));
}

// Data the browser needs to redraw a pack hint as the user types; the hint
// shows "base" units while packs are typed, or "packs" while base units are.
json packData(const json& line, std::string_view hint_shows) {
  // The piece count goes through fieldText so a whole count reaches the browser without decimals;
  // hint_shows tells the script which unit to redraw the hint in.
  return {{"pieces", fieldText(core::piecesPerPack(line))},
          {"unit", textField(line, "unit")},
          {"label", packLabelOf(line)},
          {"hint_shows", hint_shows}};
}

}  // namespace

// An empty value counts as 0 for the buttons' first state, so with min 0 the minus button starts
// off; with max 10 and value 10 the plus button starts off too.
json quantityStepper(const StepperOptions& o) {
  const auto value = core::quantityValue(o.value);
  json s = {
      {"name", o.name},
      {"text", fieldText(o.value)},
      {"integer", o.integer_only},
      {"inputmode", o.integer_only ? "numeric" : "decimal"},
      {"min", fieldText(o.min)},
      {"disabled", o.disabled},
      {"size", o.size},
      {"suffix", o.suffix},
      {"error", o.error},
      {"aria_label", o.aria_label},
      // The server draws the buttons' first state; the browser keeps it.
      {"minus_off", o.disabled || value.value_or(0) <= o.min},
      {"plus_off", o.disabled || (o.max && value.value_or(0) >= *o.max)},
  };
  // Max is sent only when set, while min is always sent.
  if (o.max) s["max"] = fieldText(*o.max);
  return s;
}

json packAwareStepper(const json& line, const json& base_qty, const std::string& name, bool error) {
  // A missing or negative base quantity is treated as 0.
  const double base = std::max(0.0, core::quantityValue(base_qty).value_or(0));
  // Lines that allow part packs get a plain base-unit stepper with no pack hint.
  if (!core::isWholePackOnly(line))
    return {{"stepper", quantityStepper({.name = name, .value = base, .size = "sm", .error = error,
                                         .aria_label = textField(line, "name_en")})}};
  // Whole packs only; a stored part pack (older data) shows the whole packs
  // in it, and the hint follows what the field shows.
  const double packs = std::floor(core::baseToPacks(line, base) + 1e-9);
  const std::string label = packLabelOf(line);
  // The field shows packs, so packData says the hint shows base units; with 3 packs the hint gives
  // the base equivalent of those 3 packs, and with 0 packs it falls back to the pack rule.
  return {
      {"stepper", quantityStepper({.name = name, .value = packs, .integer_only = true, .size = "sm",
                                   .suffix = label + " only", .error = error,
                                   .aria_label = textField(line, "name_en") + " (" + label + ")"})},
      {"packed", packData(line, "base")},
      {"hint", packs > 0 ? "= " + core::formatBaseQty(line, core::packsToBase(line, packs)) : packRule(line)},
      {"rule", packRule(line)},
  };
}

json receiptQtyInput(const json& line, const json& base_qty, const std::string& name, const std::string& label) {
  // The stepper here stays in base units with decimals allowed, whatever the pack setting.
  json out = {{"stepper", quantityStepper({.name = name, .value = base_qty, .size = "sm", .aria_label = label})}};
  // Only packed lines get the live hint; it shows packs because the field is in base units, and a
  // zero or empty quantity shows the pack rule instead.
  if (core::isPacked(line)) {
    const double base = core::quantityValue(base_qty).value_or(0);
    out["packed"] = packData(line, "packs");
    out["rule"] = packRule(line);
    out["hint"] = base > 0 ? "= " + core::formatPackHint(line, base).value_or("") : packRule(line);
  }
  return out;
}

json packQtyDisplay(const json& line, const json& value, std::string_view tone, std::string_view empty_label) {
  const auto v = core::quantityValue(value);
  // A missing value shows the empty label in the muted tone, whatever tone was asked for.
  if (!v) return {{"empty", true}, {"primary", empty_label}, {"tone", "muted"}};
  json out = {{"tone", tone}};
  if (!core::isPacked(line)) {
    out["primary"] = formatQty(*v);
    return out;
  }
  // Packed lines show packs first; a positive quantity adds its base-unit equivalent as the hint,
  // so 80 base units at 40 per pack shows 2 packs with the pack label.
  out["primary"] = formatQty(core::baseToPacks(line, *v)) + " " + packLabelOf(line);
  if (*v > 0) out["hint"] = "= " + core::formatBaseQty(line, *v);
  return out;
}

json stageQtyCell(const json& line, const json& value, const std::optional<core::StageDelta>& delta,
                  std::string_view tone, bool pack_hint) {
  const auto v = core::quantityValue(value);
  // The removed flag comes only from the stage delta, not from the value.
  const bool removed = delta && delta->type == "removed";
  json out = {{"tone", tone}, {"removed", removed}};
  if (delta) {
    // The pill is attached even when the value is missing, so a removed line still shows its
    // change.
    const json pill = diffPill(*delta);
    if (!pill.is_null()) out["pill"] = pill;
  }
  if (!v) {
    out["primary"] = "—";
    out["empty"] = true;
    return out;
  }
  const bool packed = core::isPacked(line);
  // Packed values show in packs; the base hint follows only when pack_hint is set and the value is
  // positive.
  out["primary"] = packed ? formatQty(core::baseToPacks(line, *v)) + " " + packLabelOf(line) : formatQty(*v);
  if (packed && pack_hint && *v > 0) out["hint"] = "= " + core::formatBaseQty(line, *v);
  return out;
}

json varianceDisplay(const json& line, double delta) {
  // Zero is flagged on its own with no tone.
  if (delta == 0) return {{"zero", true}, {"text", "0"}};
  // The sign is prefixed to the magnitude, so a delta of -5 shows as the minus sign followed by 5
  // and the unit, toned short.
  const std::string sign = delta > 0 ? "+" : std::string(MINUS);
  const std::string unit = textField(line, "unit");
  json out = {{"tone", delta > 0 ? "over" : "short"},
              {"text", sign + formatQty(std::fabs(delta)) + (unit.empty() ? "" : " " + unit)}};
  if (core::isPacked(line))
    out["pack_text"] = "= " + sign + formatQty(core::baseToPacks(line, std::fabs(delta))) + " " + packLabelOf(line);
  return out;
}

json packRuleChip(const json& line) {
  // Null here is what itemIdentityCell checks with is_null before adding the chip.
  if (!core::isPacked(line)) return nullptr;
  const std::string label = packLabelOf(line);
  return {{"text", core::formatBaseQty(line, core::piecesPerPack(line)) + " / " + label}, {"title", packRule(line)}};
}

json itemIdentityCell(const json& line, bool v2, std::optional<double> variance) {
  const std::string& removed_by = textField(line, "removed_by_stage");
  const std::string& origin = textField(line, "line_origin_stage");
  // A removed line is never also marked unavailable.
  const bool removed = !removed_by.empty();
  const bool unavailable = !removed && core::isUnavailable(line, v2);
  std::string name = textField(line, "name_en");
  // The name falls back to the item code, then to a dash.
  if (name.empty()) name = textField(line, "item_code");
  if (name.empty()) name = "—";

  json out = {{"name", name}, {"removed", removed}, {"unavailable", unavailable},
              {"code", textField(line, "item_code")}, {"name_ar", textField(line, "name_ar")}};
  // Origin labels show only on lines still present; an unknown origin adds no label.
  if (!removed) {
    if (origin == "area_manager") out["origin"] = "Added by AM";
    else if (origin == "store_manager") out["origin"] = "Added by SM";
    else if (origin == "branch_receipt") out["origin"] = "Branch added";
  } else {
    out["removed_label"] = removed_by == "area_manager" ? "Removed by AM"
                           : removed_by == "store_manager" ? "Removed by SM" : "Removed";
  }
  // A negative variance reads as short in red, a positive one as over in orange; zero or no
  // variance adds nothing.
  if (variance && *variance != 0) {
    out["variance"] = *variance < 0 ? json{{"text", "Short " + formatQty(std::fabs(*variance))}, {"tone", "red"}}
                                    : json{{"text", "Over +" + formatQty(*variance)}, {"tone", "orange"}};
  }
  const json chip = packRuleChip(line);
  if (!chip.is_null()) out["pack_rule"] = chip;
  // The second line: code · Arabic name · pack rule, dots only between parts.
  out["code_dot"] = !out["code"].get<std::string>().empty() &&
                    (!out["name_ar"].get<std::string>().empty() || !chip.is_null());
  out["name_ar_dot"] = !out["name_ar"].get<std::string>().empty() && !chip.is_null();
  return out;
}

json diffPill(const core::StageDelta& d, bool has_delta, PillOptions o) {
  std::string text, tone, icon;
  // The stage suffix is added only for added and removed pills, and only when a stage label is
  // set.
  const std::string by = d.stage_label.empty() ? "" : " by " + d.stage_label;
  if (d.type == "increased") {
    // With has_delta false the pill shows a word instead of the signed amount.
    text = has_delta ? "+" + formatQty(std::fabs(d.delta)) : "Increased";
    tone = "green";
    icon = "arrow-up";
  } else if (d.type == "reduced") {
    text = has_delta ? std::string(MINUS) + formatQty(std::fabs(d.delta)) : "Reduced";
    tone = "rose";
    icon = "arrow-down";
  } else if (d.type == "added") {
    text = "Added" + by;
    tone = "sky";
  } else if (d.type == "removed") {
    text = "Removed" + by;
    tone = "amber";
  } else if (d.type == "unchanged" && o.show_unchanged) {
    text = "Unchanged";
    tone = "slate";
  } else {
    // Unchanged shows only with show_unchanged; any other type gives no pill. Added and removed
    // pills carry an empty icon.
    return nullptr;
  }
  return {{"text", text}, {"tone", tone}, {"icon", icon}, {"size", o.size}};
}

json revisionSummary(const json& diff, bool rejection) {
  const json& totals = core::fieldOrNull(diff, "totals");
  // A missing totals object or count reads as 0.
  const auto count = [&](const char* key) { return core::quantityField(totals, key).value_or(0); };
  json chips = json::array();
  const struct {
    const char* key;
    const char* mark;
    const char* tone;
    const char* title;
  } kinds[] = {{"lines_added", "+", "sky", "added"},
               {"lines_removed", "\u2212", "amber", "removed"},
               {"lines_increased", "\u2191", "green", "increased"},
               {"lines_reduced", "\u2193", "rose", "reduced"}};
  // One chip per kind, in the table's fixed order, only for counts above 0; 2 added lines give the
  // chip "+2" titled "2 added".
  for (const auto& k : kinds)
    if (const double n = count(k.key); n > 0)
      chips.push_back({{"text", std::string(k.mark) + formatQty(n)}, {"tone", k.tone},
                       {"title", formatQty(n) + " " + k.title}});

  json rows = json::array();
  for (const auto& d : core::listOrEmpty(core::fieldOrNull(diff, "line_diffs"))) {
    const std::string& type = textField(d, "change_type");
    // Unchanged lines and lines with no change type get no row.
    if (type == "unchanged" || type.empty()) continue;
    const double before = core::quantityField(d, "before_qty").value_or(0);
    const double after = core::quantityField(d, "after_qty").value_or(0);
    const double delta = core::quantityField(d, "delta").value_or(0);
    const std::string unit = textField(d, "unit");
    const std::string with_unit = unit.empty() ? "" : " " + unit;
    std::string name = textField(d, "name_en");
    if (name.empty()) name = textField(d, "item_code");
    json row = {{"name", name}};
    if (type == "added") row.update({{"chip", "Added"}, {"tone", "sky"}, {"qty", formatQty(after) + with_unit}});
    else if (type == "removed")
      row.update({{"chip", "Removed"}, {"tone", "amber"}, {"qty", "was " + formatQty(before) + with_unit}});
    else
      row.update({{"chip", (delta > 0 ? "+" : std::string(MINUS)) + formatQty(std::fabs(delta))},
                  {"tone", delta > 0 ? "green" : "rose"},
                  {"qty", formatQty(before) + " \u2192 " + formatQty(after)}});
    rows.push_back(std::move(row));
  }
  json fields = json::array();
  for (const auto& r : core::listOrEmpty(core::fieldOrNull(diff, "request_diffs"))) {
    const auto shown = [&](const char* key) {
      // An absent, null or empty value shows a dash; a non-string value shows as its JSON text, so
      // 5 shows "5" and true shows "true".
      if (!r.contains(key) || r[key].is_null() || r[key] == "") return std::string("—");
      return r[key].is_string() ? r[key].get<std::string>() : r[key].dump();
    };
    // The label falls back to the raw field name.
    std::string label = textField(r, "field_label");
    fields.push_back({{"label", label.empty() ? textField(r, "field") : label},
                      {"before", shown("before_value")},
                      {"after", shown("after_value")}});
  }
  std::string summary = textField(diff, "summary_text");
  // An empty summary text reads "No changes"; has_details is set when there is at least one row or
  // field.
  return {{"summary", summary.empty() ? "No changes" : summary},
          {"chips", chips},
          {"rows", rows},
          {"fields", fields},
          {"has_details", !rows.empty() || !fields.empty()},
          {"rejection", rejection}};
}

}  // namespace qordel::web
