/*
 * Carries out one order workflow step in two calls on the caller's transaction. beginOrderStep
 * resolves the action, loads the order and its branch, and refuses the step with an HTTP status.
 * The caller then does its own work and passes the columns it produced in StepWrite to
 * finishOrderStep. finishOrderStep appends the timeline events and writes the target status.
 */
#include "services/order_steps.hpp"

#include <algorithm>

#include "core/fields.hpp"
#include "db/entities.hpp"
#include "db/values.hpp"
#include "http/message.hpp"

namespace qordel::services {

OrderStep beginOrderStep(db::Tx& tx, const db::json& user, std::string_view action, const std::string& order_id,
                         std::string_view seen_status) {
  // An unknown action is rejected with 400 before the order is read.
  const core::Transition* t = core::findTransition(action);
  if (!t) throw http::HttpError(400, "Unknown order action");
  db::json order = db::rows::get(tx, "orders", order_id);
  // A missing order and one the user may not view both give 404, so the reply does not show
  // whether an unseen order exists.
  if (order.is_null() || !core::canViewOrder(user, order)) throw http::HttpError(404, "Not found");
  const std::string& status = core::textField(order, "status");
  db::json branch = db::rows::get(tx, "branches", core::textField(order, "branch_id"));

  const bool from_here = std::find(t->from.begin(), t->from.end(), status) != t->from.end();
  // The conflict check runs before the permission check, so a stale status yields 409 even for a
  // user who would also get 403.
  if ((!seen_status.empty() && seen_status != status) || !from_here)
    throw http::HttpError(409, ORDER_CHANGED);
  if (!core::mayPerform(*t, user, order, branch))
    throw http::HttpError(403, "You are not allowed to do this on this order.");
  return {t, std::move(order), std::move(branch)};
}

db::json finishOrderStep(db::Tx& tx, const db::json& user, const OrderStep& step, const StepWrite& write) {
  const db::json& order = step.order;
  db::json timeline = core::listOrEmpty(core::fieldOrNull(order, "status_timeline"));
  const std::string at = db::now_iso();
  // Notes and revision_diff_id go only on the first event; a transition that yields two event
  // names puts them on the first, and the second is plain.
  bool first = true;
  // All events of one step share one timestamp, actor e-mail and branch.
  for (const auto& name : core::timelineEventNames(*step.transition, order)) {
    db::json event = {{"status", name},
                      {"at", at},
                      {"by_email", core::textField(user, "email")},
                      {"by_branch_id", order.value("branch_id", db::json())}};
    if (first && !write.notes.empty()) event["notes"] = write.notes;
    if (first && write.revision_diff_id) event["revision_diff_id"] = *write.revision_diff_id;
    timeline.push_back(std::move(event));
    first = false;
  }
  // Non-object changes are dropped; status and status_timeline are set afterwards, so the changes
  // can never override them.
  db::json payload = write.changes.is_object() ? write.changes : db::json::object();
  payload["status"] = std::string(core::targetStatus(*step.transition, order));
  payload["status_timeline"] = std::move(timeline);
  // The last argument guards on the status read at the start; a null result means no row still had
  // it.
  db::json updated = db::rows::update(tx, "orders", core::textField(order, "id"), payload,
                                      {{"status", core::textField(order, "status")}});
  if (updated.is_null()) throw http::HttpError(409, ORDER_CHANGED);
  return updated;
}

}  // namespace qordel::services
