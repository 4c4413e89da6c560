// Taking one step of an order's workflow on the server. The step is judged
// against the order as stored, inside the caller's transaction, by the same
// transition table the screens ask (core/order_flow); the write is guarded
// by the status it acted on, so of two people acting at once only the
// first moves the order and the second is told to refresh.
#pragma once

#include <optional>
#include <string>

#include "core/order_flow.hpp"
#include "db/database.hpp"

namespace qordel::services {

inline constexpr const char* ORDER_CHANGED =
    "This order has changed since you opened it. Refresh to see its current status.";

struct OrderStep {
  const core::Transition* transition;
  db::json order;   // as stored when the step began
  db::json branch;  // the order's branch record (null when gone)
};

// Loads the order and refuses the step (http::HttpError) when the order is
// missing or out of the user's sight (404), the user may not take this step
// (403), or the stored status is no longer `seen_status` or one the step
// starts from (409, ORDER_CHANGED). An empty `seen_status` skips that check.
OrderStep beginOrderStep(db::Tx& tx, const db::json& user, std::string_view action, const std::string& order_id,
                         std::string_view seen_status = {});

struct StepWrite {
  db::json changes = db::json::object();  // the step's own columns
  std::string notes;                      // on the step's first timeline event
  std::optional<std::string> revision_diff_id;
};

// Appends the step's timeline events and writes the new status with
// `changes`, only while the stored status is still the one the step began
// from (else 409, ORDER_CHANGED). Returns the updated order.
db::json finishOrderStep(db::Tx& tx, const db::json& user, const OrderStep& step, const StepWrite& write);

}  // namespace qordel::services
