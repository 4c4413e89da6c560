// Data for the quantity widgets every item table shows (partials under
// partials/quantity/). Each takes a line carrying the pack copies and a base
// quantity; the pack arithmetic is core/pack_units', the stage rules
// core/item_row's. Steppers only help typing: the server reads what they
// post with readReviewQty/readReceiptQty and checks it again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/item_row.hpp"

namespace qordel::web {

using json = nlohmann::json;

struct StepperOptions {
  std::string name;                 // the form field
  json value = 0;                   // a number, or null for an empty field
  bool integer_only = false;
  double min = 0;
  std::optional<double> max;
  bool disabled = false;
  std::string size = "md";          // "sm": compact, for table rows
  std::string suffix;               // small caption under the field
  bool error = false;
  std::string aria_label;
};
json quantityStepper(const StepperOptions& options);  // partials/quantity/stepper

// partials/quantity/pack_input, for both:
// The review stepper: whole packs for whole-pack-only lines, else base units.
json packAwareStepper(const json& line, const json& base_qty, const std::string& name, bool error = false);
// Base units, decimals allowed, with a live pack hint for packed lines.
json receiptQtyInput(const json& line, const json& base_qty, const std::string& name,
                     const std::string& label = "Received quantity");

// Tones: "default", "muted", "primary" (bold), "received" (teal, bold).
json packQtyDisplay(const json& line, const json& value, std::string_view tone = "default",
                    std::string_view empty_label = "—");
json stageQtyCell(const json& line, const json& value, const std::optional<core::StageDelta>& delta,
                  std::string_view tone = "default", bool pack_hint = true);
json varianceDisplay(const json& line, double delta);
json itemIdentityCell(const json& line, bool v2, std::optional<double> variance = std::nullopt);
json packRuleChip(const json& line);  // null when not packed

struct PillOptions {
  std::string size = "xs";  // or "sm"
  bool show_unchanged = false;
};
// Null when there is nothing to show.
json diffPill(const core::StageDelta& delta, bool has_delta = true, PillOptions options = {});

// A revision_diffs row as shown inside a timeline event.
json revisionSummary(const json& diff, bool rejection = false);

}  // namespace qordel::web
