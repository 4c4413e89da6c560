// Receipt variance of a whole order: what was sent against what arrived.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

double lineSentQty(const json& line);      // sent, approved, area manager, requested: first present
double lineReceivedQty(const json& line);  // received, 0 when absent

// {hasVariance, lines (each with sent, received, diff, kind), shortageLines,
//  overageLines, extraLines, totals {shortageQty, overageQty, extraQty, affectedLines}}
json computeOrderVariance(const json& order);
std::optional<std::string> varianceSummaryText(const json& variance);
// The object stored in orders.variance_summary; nothing without a variance.
std::optional<json> buildVarianceSnapshot(const json& variance);

}  // namespace qordel::core
