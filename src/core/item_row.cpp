/*
 * Derives per-line review facts for orders and transfers from a line's quantity and stage fields.
 * compare turns two quantities into a StageDelta, and each public function reads a single line on
 * its own, with no shared state between calls. The v2 flag decides whether the area manager
 * quantity takes part in the final quantity and the receipt baseline.
 */
#include "core/item_row.hpp"

#include "core/fields.hpp"

namespace qordel::core {

namespace {

// now 8 against before 10 gives reduced with delta -2; equal values give unchanged with delta 0.
StageDelta compare(double now, double before) {
  const double d = now - before;
  if (d > 0) return {"increased", "", d};
  if (d < 0) return {"reduced", "", d};
  return {"unchanged", "", 0};
}

}  // namespace

std::optional<StageDelta> orderStageDelta(const json& line, const std::string& stage) {
  const bool am = stage == "am";
  const std::string who = am ? "area_manager" : "store_manager";
  // A removal is checked before an addition, so a line this stage removed reports removed,
  // labelled AM or SM, whatever quantities it still carries.
  if (textField(line, "removed_by_stage") == who) return StageDelta{"removed", am ? "AM" : "SM", 0};
  if (textField(line, "line_origin_stage") == who) return StageDelta{"added", "", 0};
  if (am) {
    const auto am_qty = quantityField(line, "area_manager_qty");
    if (!am_qty) return std::nullopt;
    // The area manager stage is measured against the request, taken as 0 when absent.
    return compare(*am_qty, quantityField(line, "requested_qty").value_or(0));
  }
  const auto approved = quantityField(line, "approved_qty");
  if (!approved) return std::nullopt;
  const auto before = quantityField(line, "area_manager_qty");
  // The store manager is measured against the area manager quantity when set: requested 10, area
  // manager 8, approved 8 gives unchanged.
  return compare(*approved, before ? *before : quantityField(line, "requested_qty").value_or(0));
}

double orderFinalQty(const json& line, bool v2) {
  if (auto a = quantityField(line, "approved_qty")) return *a;
  if (v2) {
    if (auto am = quantityField(line, "area_manager_qty")) return *am;
  }
  return quantityField(line, "requested_qty").value_or(0);
}

bool isUnavailable(const json& line, bool v2) {
  if (!textField(line, "removed_by_stage").empty()) return false;
  // Unavailable needs a line not removed, a final quantity of 0, and either a request above 0 or
  // an addition by a manager stage; requested 5, approved 0 qualifies.
  if (orderFinalQty(line, v2) != 0) return false;
  const std::string& origin = textField(line, "line_origin_stage");
  return quantityField(line, "requested_qty").value_or(0) > 0 || origin == "area_manager" || origin == "store_manager";
}

// Received minus the first baseline present: approved 10, received 7 gives -3. No receipt, or no
// baseline at all, gives nothing.
std::optional<double> receiptVariance(const json& line, bool v2) {
  const auto received = quantityField(line, "received_qty");
  if (!received) return std::nullopt;
  std::optional<double> baseline = quantityField(line, "approved_qty");
  if (!baseline && v2) baseline = quantityField(line, "area_manager_qty");
  if (!baseline) baseline = quantityField(line, "requested_qty");
  if (!baseline) return std::nullopt;
  return *received - *baseline;
}

std::optional<StageDelta> transferStageDelta(const json& line, const json& original_qty) {
  // A line the area manager added is always added; any other line compares its current quantity, 0
  // when absent, with the original.
  if (textField(line, "line_origin_stage") == "area_manager") return StageDelta{"added", "", 0};
  const auto original = quantityValue(original_qty);
  if (!original) return std::nullopt;
  return compare(quantityField(line, "quantity").value_or(0), *original);
}

}  // namespace qordel::core
