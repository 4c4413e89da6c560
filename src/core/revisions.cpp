/*
 * Compares order, transfer and waste lines before and after a workflow stage, producing per-line
 * diffs, totals and a short summary. STAGE_QTY_FIELD gives, for each workflow and stage, the
 * quantity field the stage sets and the earlier fields to read when a before line lacks it.
 * diffLines builds the diffs, totalsFromLineDiffs counts and sums them, and summaryText and
 * approvalDecision read those outputs, so they rely on the change_type values and numeric keys
 * that diffLines writes. Lines are matched by item_id.
 */
#include "core/revisions.hpp"

#include <cmath>
#include <unordered_map>

#include "core/fields.hpp"
#include "core/pack_units.hpp"

namespace qordel::core {

std::string_view roleShort(std::string_view role) {
  // Unknown and missing roles read "User"; both admin keys read "Admin".
  static const std::unordered_map<std::string_view, std::string_view> labels = {
      {"area_manager", "AM"},  {"store_manager", "SM"}, {"ck_manager", "CK Manager"},
      {"operations_manager", "Ops"}, {"branch_manager", "Branch"}, {"driver", "Driver"},
      {"admin", "Admin"},      {"super_admin", "Admin"},
  };
  const auto it = labels.find(role);
  return it == labels.end() ? "User" : it->second;
}

namespace {

constexpr std::string_view REQUESTED[] = {"requested_qty"};
// A before line without approved_qty is read from the area manager's figure, then from the
// requested one.
constexpr std::string_view AM_THEN_REQUESTED[] = {"area_manager_qty", "requested_qty"};

// Stages with {} have no fallback, so a before line missing the field counts as 0.
const StageQtyField STAGE_QTY_FIELD[] = {
    {"order", "submit", "requested_qty", {}},
    {"order", "area_manager_review", "area_manager_qty", REQUESTED},
    {"order", "store_manager_review", "approved_qty", AM_THEN_REQUESTED},
    {"order", "branch_receipt", "received_qty", {}},
    {"transfer", "submit", "quantity", {}},
    {"transfer", "area_manager_review", "quantity", {}},
    {"transfer", "branch_receipt", "received_quantity", {}},
    {"waste", "submit", "quantity", {}},
    {"waste", "area_manager_review", "quantity", {}},
    {"waste", "quality_review", "quantity", {}},
};

std::string field(std::string_view f) { return std::string(f); }

// The first of the field and its fallbacks that holds a quantity.
std::optional<double> quantityOf(const json& line, std::string_view qty_field,
                                 std::span<const std::string_view> fallbacks) {
  // field() builds a temporary std::string so the view can be passed as a C string; it lives until
  // the end of the full expression.
  if (auto q = quantityField(line, field(qty_field).c_str())) return q;
  for (auto f : fallbacks)
    if (auto q = quantityField(line, field(f).c_str())) return q;
  return std::nullopt;
}

json lineDiff(const json& source, std::string_view change, double before, double after, double delta) {
  // item_id is copied as stored, or null when absent; the text fields go through textField.
  json d = {{"item_id", source.value("item_id", json())}};
  for (const char* key : {"item_code", "name_en", "name_ar", "unit"}) d[key] = textField(source, key);
  d["change_type"] = change;
  d["before_qty"] = before;
  d["after_qty"] = after;
  d["delta"] = delta;
  return d;
}

std::string idOf(const json& line) {
  if (!line.is_object() || !line.contains("item_id")) return {};
  const auto& id = line["item_id"];
  // Non-string ids are keyed by their JSON text, so the number 5 and the text "5" share the key
  // "5"; lines without item_id all share the empty key.
  return id.is_string() ? id.get<std::string>() : id.dump();
}

std::string plural(double n, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular: 1 line, 0 lines, 1.5 lines.
  return formatQty(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::span<const StageQtyField> stageQtyFields() { return STAGE_QTY_FIELD; }

const StageQtyField* stageQtyField(std::string_view workflow, std::string_view stage) {
  for (const auto& s : STAGE_QTY_FIELD)
    if (s.workflow == workflow && s.stage == stage) return &s;
  return nullptr;
}

json diffLines(const json& before, const json& after, std::string_view qty_field,
               std::span<const std::string_view> fallbacks) {
  std::unordered_map<std::string, const json*> before_by_id, after_by_id;
  // emplace keeps the first line of a repeated id, so every after line with that id is compared
  // with the first before line.
  for (const auto& l : listOrEmpty(before)) before_by_id.emplace(idOf(l), &l);
  for (const auto& l : listOrEmpty(after)) after_by_id.emplace(idOf(l), &l);

  json diffs = json::array();
  // The lines as they stand after the review, then those it dropped.
  for (const auto& a : listOrEmpty(after)) {
    const auto b = before_by_id.find(idOf(a));
    // The after quantity reads only the stage field, with no fallback; a line lacking it counts as
    // 0.
    const double now = quantityField(a, field(qty_field).c_str()).value_or(0);
    if (b == before_by_id.end()) {
      diffs.push_back(lineDiff(a, "added", 0, now, now));
      continue;
    }
    // Example: before requested_qty 10 with no area_manager_qty, after approved_qty 8, gives was
    // 10, delta -2, "reduced".
    const double was = quantityOf(*b->second, qty_field, fallbacks).value_or(0);
    const double delta = now - was;
    diffs.push_back(lineDiff(a, delta > 0 ? "increased" : delta < 0 ? "reduced" : "unchanged", was, now, delta));
  }
  for (const auto& b : listOrEmpty(before)) {
    if (after_by_id.count(idOf(b))) continue;
    // A removed line keeps its old quantity in before_qty, with after and delta at 0; the totals
    // read before_qty for such lines.
    diffs.push_back(lineDiff(b, "removed", quantityOf(b, qty_field, fallbacks).value_or(0), 0, 0));
  }
  return diffs;
}

json totalsFromLineDiffs(const json& line_diffs) {
  int added = 0, removed = 0, increased = 0, reduced = 0, unchanged = 0;
  double qty_increased = 0, qty_reduced = 0, net = 0;
  for (const auto& d : listOrEmpty(line_diffs)) {
    const auto& type = textField(d, "change_type");
    const double before = quantityField(d, "before_qty").value_or(0);
    const double after = quantityField(d, "after_qty").value_or(0);
    const double delta = quantityField(d, "delta").value_or(0);
    // Added lines count their whole after quantity and removed ones their whole before quantity,
    // so qty_increased minus qty_reduced always equals net.
    if (type == "added") {
      ++added;
      qty_increased += after;
      net += after;
    } else if (type == "removed") {
      ++removed;
      qty_reduced += before;
      net -= before;
    } else if (type == "increased") {
      ++increased;
      qty_increased += delta;
      net += delta;
    } else if (type == "reduced") {
      ++reduced;
      qty_reduced += std::fabs(delta);
      net += delta;
    } else if (type == "unchanged") {
      ++unchanged;
    }
  }
  // request_fields_changed is always 0 here; summaryText counts request changes from its own
  // request_diffs argument.
  return {{"lines_added", added},          {"lines_removed", removed}, {"lines_increased", increased},
          {"lines_reduced", reduced},      {"lines_unchanged", unchanged}, {"qty_increased", qty_increased},
          {"qty_reduced", qty_reduced},    {"net_qty_delta", net},     {"request_fields_changed", 0}};
}

std::string summaryText(const json& totals, const json& request_diffs, std::string_view decision) {
  const auto count = [&](const char* key) { return quantityField(totals, key).value_or(0); };
  std::vector<std::string> parts;
  // Example: 2 increased, 1 reduced, 1 added and net +5 give "Revised 3 lines · +1 added · +5 net
  // units".
  if (const double revised = count("lines_increased") + count("lines_reduced"); revised > 0)
    parts.push_back("Revised " + plural(revised, "line", "lines"));
  if (const double added = count("lines_added"); added > 0) parts.push_back("+" + formatQty(added) + " added");
  if (const double removed = count("lines_removed"); removed > 0) parts.push_back(formatQty(removed) + " removed");
  // A negative net already carries its minus sign from formatQty, so only a positive net gets "+".
  if (const double net = count("net_qty_delta"); net != 0)
    parts.push_back((net > 0 ? "+" : "") + formatQty(net) + " net units");
  if (const auto fields = request_diffs.is_array() ? request_diffs.size() : 0; fields > 0)
    parts.push_back(plural(static_cast<double>(fields), "field", "fields") + " updated");

  // With no parts the decision picks the text; any other decision, including an empty one, reads
  // "No changes".
  if (parts.empty()) {
    if (decision == "approved") return "Approved without changes";
    if (decision == "rejected") return "Rejected";
    if (decision == "received") return "Received";
    return "No changes";
  }
  std::string text = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) text += " · " + parts[i];
  return text;
}

std::string_view approvalDecision(const json& line_diffs) {
  // Any diff other than unchanged, including added, removed, or one without change_type, makes it
  // approved_with_changes; an empty list is approved.
  for (const auto& d : listOrEmpty(line_diffs))
    if (textField(d, "change_type") != "unchanged") return "approved_with_changes";
  return "approved";
}

}  // namespace qordel::core
