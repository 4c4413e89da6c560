/*
 * Compares what was sent with what was received on each line of an order. lineSentQty and
 * lineReceivedQty pick the quantities, computeOrderVariance classifies every line and sums the
 * totals, and varianceSummaryText turns those totals into one line of text. buildVarianceSnapshot
 * stores them under snake_case keys; the last two expect computeOrderVariance's output.
 */
#include "core/order_variance.hpp"

#include <cmath>

#include "core/fields.hpp"
#include "core/pack_units.hpp"

namespace qordel::core {

double lineSentQty(const json& line) {
  // The first quantity present wins, in the order sent, approved, area manager, requested; a set 0
  // counts, and none at all gives 0.
  for (const char* key : {"sent_qty", "approved_qty", "area_manager_qty", "requested_qty"})
    if (auto v = quantityField(line, key)) return *v;
  return 0;
}

double lineReceivedQty(const json& line) { return quantityField(line, "received_qty").value_or(0); }

json computeOrderVariance(const json& order) {
  json lines = json::array(), shorts = json::array(), overs = json::array(), extras = json::array();
  double shortage = 0, overage = 0, extra = 0;
  const json& source = listOrEmpty(fieldOrNull(order, "lines"));
  for (const auto& line : source) {
    const double sent = lineSentQty(line), received = lineReceivedQty(line), diff = received - sent;
    const std::string& origin = textField(line, "line_origin_stage");
    std::string kind;
    // A line added at branch receipt is always extra, as is a line not from the branch with
    // nothing sent but something received. Otherwise sent 10, received 7 is short with diff -3,
    // adding 3 to the shortage.
    if (origin == "branch_receipt" || (sent == 0 && received > 0 && origin != "branch")) kind = "extra";
    else if (diff < 0) kind = "short";
    else if (diff > 0) kind = "over";
    else kind = "match";
    json row = line;
    row["sent"] = sent;
    row["received"] = received;
    row["diff"] = diff;
    row["kind"] = kind;
    if (kind == "short") { shorts.push_back(row); shortage += std::fabs(diff); }
    if (kind == "over") { overs.push_back(row); overage += diff; }
    if (kind == "extra") { extras.push_back(row); extra += received; }
    lines.push_back(std::move(row));
  }
  // Matching lines stay in lines but are not counted as affected.
  const size_t affected = shorts.size() + overs.size() + extras.size();
  return {{"hasVariance", affected > 0}, {"lines", lines}, {"shortageLines", shorts}, {"overageLines", overs},
          {"extraLines", extras},
          {"totals", {{"shortageQty", shortage}, {"overageQty", overage}, {"extraQty", extra}, {"affectedLines", affected}}}};
}

std::optional<std::string> varianceSummaryText(const json& v) {
  // Nothing unless hasVariance is exactly true; each part gives a line count, plus the summed
  // quantity through formatQty for short and over lines.
  if (!v.is_object() || v.value("hasVariance", false) != true) return std::nullopt;
  std::string out;
  auto part = [&](const std::string& text) { out += (out.empty() ? "" : " \xE2\x80\xA2 ") + text; };
  const auto& t = v["totals"];
  if (const auto n = v["shortageLines"].size()) part(std::to_string(n) + " short (" + formatQty(t["shortageQty"]) + " units)");
  if (const auto n = v["overageLines"].size()) part(std::to_string(n) + " over (+" + formatQty(t["overageQty"]) + " units)");
  if (const auto n = v["extraLines"].size()) part(std::to_string(n) + (n == 1 ? " extra item" : " extra items"));
  return out;
}

std::optional<json> buildVarianceSnapshot(const json& v) {
  const auto summary = varianceSummaryText(v);
  // The snapshot exists only when there is a summary, so an order with every line matching stores
  // none.
  if (!summary) return std::nullopt;
  const auto& t = v["totals"];
  return json{{"has_variance", true},
              {"shortage_lines", v["shortageLines"].size()},
              {"overage_lines", v["overageLines"].size()},
              {"extra_lines", v["extraLines"].size()},
              {"shortage_qty", t["shortageQty"]},
              {"overage_qty", t["overageQty"]},
              {"extra_qty", t["extraQty"]},
              {"summary_text", *summary}};
}

}  // namespace qordel::core
