// The quantity widgets on one page, and a form whose posted numbers the
// server reads back the way review and receipt screens do.
#include "fixture_quantities.hpp"

#include "core/pack_units.hpp"
#include "http/form.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/quantities.hpp"
#include "web/templates.hpp"

namespace {

using qordel::db::json;
namespace web = qordel::web;

// Packed item line: 40 pieces per pack, 80 requested, cut to 40 by the area manager. The page
// renders from it and the POST handler reads "review_box" through it, so both sides see the same
// pack settings.
const json BOX = {{"item_id", "i1"}, {"item_code", "ST-0001"}, {"name_en", "Burger buns"}, {"name_ar", "خبز برجر"},
                  {"unit", "Pcs"}, {"is_packed", true}, {"pack_unit", "Box"}, {"pack_unit_ar", "علبة"},
                  {"pieces_per_pack", 40}, {"requested_qty", 80}, {"area_manager_qty", 40}};
// Loose line with no pack fields and an approved quantity of 0. It covers the stepper, variance
// and identity cells for a plain unit.
const json RICE = {{"item_id", "i2"}, {"item_code", "ST-0002"}, {"name_en", "Rice"}, {"name_ar", "أرز"},
                   {"unit", "Kg"}, {"requested_qty", 5}, {"approved_qty", 0}};
// Line the area manager removed: its quantity is 0 and removed_by_stage names that stage.
const json REMOVED = {{"item_id", "i3"}, {"item_code", "ST-0003"}, {"name_en", "Oil"}, {"unit", "L"},
                      {"requested_qty", 4}, {"area_manager_qty", 0}, {"removed_by_stage", "area_manager"}};
// Line with no requested_qty whose origin stage is the area manager, i.e. a line added during
// review.
const json ADDED = {{"item_id", "i4"}, {"item_code", "ST-0004"}, {"name_en", "Salt"}, {"unit", "Kg"},
                    {"area_manager_qty", 2}, {"line_origin_stage", "area_manager"}};

// Builder data that is null leaves the cell empty and the template is not rendered. Otherwise the
// data goes to the template of that name under partials/quantity/.
std::string part(const std::string& name, const json& data) {
  return data.is_null() ? "" : web::render("partials/quantity/" + name, data);
}

// Wraps each widget in a div with a fixed id, so a browser test can find every case on the page by
// that id.
std::string cell(const char* id, const std::string& html) {
  return std::string("<div class=\"mb-2\" id=\"") + id + "\">" + html + "</div>";
}

// Only the three steppers and the pack inputs sit inside qty-form, so only they are posted.
// Everything under #displays is rendered for looking at only.
std::string page(const std::string& csrf) {
  std::string b = "<h1>Quantities</h1><form id=\"qty-form\" hx-post=\"/test/quantities\" hx-target=\"#results\">";
  // The caller's token goes in the _csrf field, HTML-escaped for the attribute, so the htmx post
  // carries it to the action route.
  b += "<input type=\"hidden\" name=\"_csrf\" value=\"" + web::escape_html(csrf) + "\">";
  // These are designated initializers, so the fields must keep the declaration order of the
  // stepper's options struct. "free" takes the fractional 2.5; "whole" is integer-only with a
  // maximum of 5.
  b += cell("free", part("stepper", web::quantityStepper({.name = "free", .value = 2.5, .aria_label = "Free"})));
  b += cell("whole", part("stepper", web::quantityStepper({.name = "whole", .value = 3, .integer_only = true,
                                                           .max = 5, .aria_label = "Whole"})));
  // The field names review_box, review_rice and received_box must match the names the POST handler
  // reads. Renaming one side leaves the server reading an empty value.
  b += cell("review-box", part("pack_input", web::packAwareStepper(BOX, 80, "review_box")));
  b += cell("review-rice", part("pack_input", web::packAwareStepper(RICE, 1.5, "review_rice")));
  b += cell("receipt-box", part("pack_input", web::receiptQtyInput(BOX, 40, "received_box")));
  b += "<button class=\"btn btn-primary\" type=\"submit\" id=\"send\">Send</button></form>";
  b += "<pre id=\"results\"></pre><div id=\"displays\">";
  b += cell("pack-qty", part("pack_qty", web::packQtyDisplay(BOX, 60, "primary")));
  // A null quantity covers the pack display with no value to show.
  b += cell("pack-qty-empty", part("pack_qty", web::packQtyDisplay(BOX, nullptr)));
  // The stage delta is worked out by core for the "am" stage of BOX (area manager 40 against
  // requested 80) and passed in. The cell therefore shows exactly what the order screens would
  // compute.
  b += cell("stage-am", part("stage_qty", web::stageQtyCell(BOX, 40, qordel::core::orderStageDelta(BOX, "am"))));
  // For a line removed by the area manager, the "am" delta is the removed case, which
  // item_row_test expects to carry the label "AM".
  b += cell("stage-removed",
            part("stage_qty", web::stageQtyCell(REMOVED, 0, qordel::core::orderStageDelta(REMOVED, "am"))));
  // Three variance signs: a shortage of 40 on the packed line, a fractional overage of 2.5, and
  // zero.
  b += cell("variance-short", part("variance", web::varianceDisplay(BOX, -40)));
  b += cell("variance-over", part("variance", web::varianceDisplay(RICE, 2.5)));
  b += cell("variance-zero", part("variance", web::varianceDisplay(RICE, 0)));
  // The four identity cells cover a packed line, a loose line, a removed line and an added line,
  // each with the second flag set.
  b += cell("identity-box", part("identity", web::itemIdentityCell(BOX, true, -40)));
  b += cell("identity-rice", part("identity", web::itemIdentityCell(RICE, true)));
  b += cell("identity-removed", part("identity", web::itemIdentityCell(REMOVED, true)));
  b += cell("identity-added", part("identity", web::itemIdentityCell(ADDED, true, 1)));
  // A small pill for a line added at the SM stage.
  b += cell("pill-added", part("diff_pill", web::diffPill({"added", "SM", 0}, true, {.size = "sm"})));
  // show_unchanged is set so the unchanged case is asked to render a pill at all.
  b += cell("pill-unchanged", part("diff_pill", web::diffPill({"unchanged", "", 0}, true, {.show_unchanged = true})));
  // A revision with one reduced line, one added line, one unchanged line without quantities, and
  // one request field whose after value is empty.
  const json diff = {
      {"summary_text", "Revised 1 line · +1 added · +5 net units"},
      {"totals", {{"lines_added", 1}, {"lines_reduced", 1}}},
      {"line_diffs", {{{"name_en", "Rice"}, {"unit", "Kg"}, {"change_type", "reduced"}, {"before_qty", 10},
                       {"after_qty", 5}, {"delta", -5}},
                      {{"name_en", "Oil"}, {"unit", "L"}, {"change_type", "added"}, {"before_qty", 0},
                       {"after_qty", 10}, {"delta", 10}},
                      {{"name_en", "Salt"}, {"change_type", "unchanged"}}}},
      {"request_diffs", {{{"field_label", "Delivery date"}, {"before_value", "2026-12-17"}, {"after_value", ""}}}}};
  b += cell("revision", part("revision_summary", web::revisionSummary(diff)));
  // Only an empty totals object, for the plain form of the summary with no lines and no summary
  // text.
  b += cell("revision-plain", part("revision_summary", web::revisionSummary({{"totals", json::object()}})));
  return b + "</div>";
}

}  // namespace

// Adds a GET screen and a POST action at the same path to the app's router.
void install_quantity_fixture(qordel::App& app) {
  using qordel::http::Request;
  using qordel::http::Response;
  // The handler captures app by reference, so the App must outlive its router.
  app.screen("/test/quantities", [&app](Request& req, web::Caller& caller) {
    return web::render_document(app, req, caller, {.title = "Quantities", .body = page(caller.csrf_token)});
  });
  // What the server makes of each posted field: base units or the refusal.
  app.router().post("/test/quantities", web::action(app, [](Request& req, web::Caller&) {
    // Form values are decoded here. A missing field reaches the readers through form.get, whatever
    // value that returns for an absent name.
    const auto form = qordel::http::parse_urlencoded(req.body);
    std::string out;
    // Writes one line per field: name=, then either the formatted base quantity or "error:" plus
    // the refusal text. A test compares the whole block.
    const auto show = [&](const char* name, const qordel::core::QtyEntry& e) {
      out += std::string(name) + "=" + (e.error ? "error:" + *e.error : qordel::core::formatQty(e.base)) + "\n";
    };
    // The fields are read in a fixed order, so the output lines always come in the same order.
    show("review_box", qordel::core::readOrderedQty(BOX, form.get("review_box")));
    show("review_rice", qordel::core::readOrderedQty(RICE, form.get("review_rice")));
    // The received quantity is read without the item, unlike the two ordered quantities.
    show("received_box", qordel::core::readReceivedQty(form.get("received_box")));
    // The text is escaped because htmx swaps the response into #results as HTML.
    return Response::text(200, web::escape_html(out), "text/html; charset=utf-8");
  }));
}
