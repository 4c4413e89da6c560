// Per-line stage rules of an order: what each review stage did to a line,
// the line's final quantity, and its receipt variance. Quantities are base
// units; an absent quantity means the stage has not run.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

struct StageDelta {
  std::string type;         // "added", "removed", "increased", "reduced", "unchanged"
  std::string stage_label;  // "AM" or "SM" for a removal
  double delta = 0;         // signed, for increased/reduced/unchanged
  bool operator==(const StageDelta&) const = default;
};

// stage "am" (area manager) or "sm" (store manager); nothing when the stage
// has not run on the line.
std::optional<StageDelta> orderStageDelta(const json& line, const std::string& stage);
double orderFinalQty(const json& line, bool v2);
bool isUnavailable(const json& line, bool v2);
std::optional<double> receiptVariance(const json& line, bool v2);
std::optional<StageDelta> transferStageDelta(const json& line, const json& original_qty);

}  // namespace qordel::core
