/*
 * Defines the order workflow as a constant table of Transition records, each holding an action
 * key, the flow version, the statuses it starts from, the target status, the timeline events and
 * an actor rule. mayPerform checks one record against a user and an order, and findTransition
 * looks a record up by its action. The can* helpers and awaitingActionFor are thin queries over
 * those two through allowed. Writers then take targetStatus and timelineEventNames from the same
 * record, while submissionFor gives a new order its first status and events.
 */
#include "core/order_flow.hpp"

#include <algorithm>

#include "core/fields.hpp"
#include "core/item_row.hpp"
#include "core/permissions.hpp"

namespace qordel::core {

// The v2 lifecycle in order of progress; filter menus show it first through ALL_STATUSES.
const std::array<std::string_view, 16> V2_STATUSES = {
    "Draft",
    "Submitted",
    "Pending Area Manager Review",
    "Rejected by Area Manager",
    "Approved by Area Manager",
    "Pending Store Manager Review",
    "Rejected by Store Manager",
    "Approved by Store Manager",
    "Driver Assigned",
    "Preparing",
    "Ready for Pickup",
    "Picked Up by Driver",
    "Out for Delivery",
    "Delivered to Branch",
    "Received by Branch",
    "Closed",
};

// Draft, Submitted, Preparing and Closed also appear in V2_STATUSES, so the merge lists them once.
const std::array<std::string_view, 10> V1_STATUSES = {
    "Draft",          "Submitted",          "Received by Store Team", "Preparing", "Approved",
    "Partially Approved", "Ready for Dispatch", "Dispatched",          "Received",  "Closed",
};

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Fills all 22 slots: the 16 v2 statuses, then the six v1 statuses not already listed, each list
// in its own order. The size must change whenever either list changes.
std::array<std::string_view, 22> mergeStatuses() {
  std::array<std::string_view, 22> all{};
  std::size_t n = 0;
  for (auto s : V2_STATUSES) all[n++] = s;
  for (auto s : V1_STATUSES)
    if (!listed(V2_STATUSES, s)) all[n++] = s;
  return all;
}

}  // namespace

// Defined after both lists in this file, so their values are in place when mergeStatuses reads
// them.
const std::array<std::string_view, 22> ALL_STATUSES = mergeStatuses();
const std::array<std::string_view, 3> BRANCH_RECEIPT_STATUSES = {
    "Picked Up by Driver", "Out for Delivery", "Delivered to Branch"};

// Only the exact text "v2" selects the new flow; any other or missing flow_version is treated as
// v1.
bool isV2(const json& order) { return textField(order, "flow_version") == "v2"; }

namespace {

bool isCkOrder(const json& order) { return textField(order, "order_type") == CK_ORDER; }
bool isStoreOrder(const json& order) { return textField(order, "order_type") == STORE_ORDER; }

// An empty e-mail never matches, so a user without one is never the assigned driver, even on an
// order that has no driver e-mail either.
bool isAssignedDriver(const json& user, const json& order) {
  const auto& email = textField(user, "email");
  return isDriver(user) && !email.empty() && email == textField(order, "assigned_driver_email");
}

bool isBranchUserOf(const json& user, const json& order) {
  return isBranchUser(user) && canSeeBranch(user, textField(order, "branch_id"));
}

// ---- who may act, per transition ----

// The branch must be the order's own: a guard handed another branch refuses.
bool areaReviewer(const json& user, const json& order, const json& branch) {
  // A null branch, or one whose id is not the order's branch_id, refuses even an admin.
  if (!branch.is_object() || textField(branch, "id") != textField(order, "branch_id")) return false;
  return isAdmin(user) || isAreaManagerOfBranch(user, branch);
}
bool fulfillmentManager(const json& user, const json& order, const json&) {
  return isFulfillmentManager(user, order);
}
bool fulfillmentTeam(const json& user, const json& order, const json&) { return isFulfillmentTeam(user, order); }
bool adminOrAssignedDriver(const json& user, const json& order, const json&) {
  return isAdmin(user) || isAssignedDriver(user, order);
}
bool adminOnly(const json& user, const json&, const json&) { return isAdmin(user); }
bool adminOrBranchUser(const json& user, const json& order, const json&) {
  return isAdmin(user) || isBranchUserOf(user, order);
}
// The supplying team by order type: the store team for store orders, the CK team for central
// kitchen orders.
bool v1Reviewer(const json& user, const json& order, const json&) {
  return (isStoreOrder(order) && isStoreTeam(user)) || (isCkOrder(order) && isCKTeam(user));
}
bool adminOrStoreManager(const json& user, const json&, const json&) {
  return isAdmin(user) || isStoreManager(user);
}
// The receiving side: anyone who sees the order and is not on a supplying team.
bool v1Receiver(const json& user, const json& order, const json&) {
  // Admins and both supplying teams are excluded even when they can view the order.
  return canViewOrder(user, order) && !isAdmin(user) && !isStoreTeam(user) && !isCKTeam(user);
}

// ---- statuses and events ----

constexpr std::string_view PENDING_AM[] = {"Pending Area Manager Review"};
constexpr std::string_view PENDING_SM[] = {"Pending Store Manager Review"};
constexpr std::string_view APPROVED_SM[] = {"Approved by Store Manager"};
// Re-assignment is open in any of these stages before pickup.
constexpr std::string_view DRIVER_STAGES[] = {"Driver Assigned", "Preparing", "Ready for Pickup"};
constexpr std::string_view DRIVER_ASSIGNED[] = {"Driver Assigned"};
constexpr std::string_view PREPARING[] = {"Preparing"};
constexpr std::string_view READY_FOR_PICKUP[] = {"Ready for Pickup"};
constexpr std::string_view PICKED_UP[] = {"Picked Up by Driver"};
constexpr std::string_view ON_THE_ROAD[] = {"Picked Up by Driver", "Out for Delivery"};
constexpr std::string_view OUT_FOR_DELIVERY[] = {"Out for Delivery"};
constexpr std::string_view DELIVERED[] = {"Delivered to Branch"};
// Bulk mark ready starts from either status, so it also moves an order that never passed through
// Driver Assigned or Preparing.
constexpr std::string_view READY_FROM_BULK[] = {"Approved by Store Manager", "Preparing"};

constexpr std::string_view AM_APPROVED_EVENTS[] = {"Approved by Area Manager", "Pending Store Manager Review"};
constexpr std::string_view AM_REJECTED[] = {"Rejected by Area Manager"};
constexpr std::string_view SM_REJECTED[] = {"Rejected by Store Manager"};
// The trailing space separates this text from the status that timelineEventNames appends, giving
// "Driver re-assigned at Preparing".
constexpr std::string_view REASSIGNED[] = {"Driver re-assigned at "};
constexpr std::string_view PICKUP_EVENTS[] = {"Driver Accepted", "Picked Up by Driver"};
constexpr std::string_view RECEIPT_EVENTS[] = {"Received by Branch", "Closed"};

constexpr std::string_view SUBMITTED[] = {"Submitted"};
constexpr std::string_view RECEIVED_BY_STORE[] = {"Received by Store Team"};
constexpr std::string_view APPROVED[] = {"Approved"};
constexpr std::string_view APPROVED_OR_PARTLY[] = {"Approved", "Partially Approved"};
constexpr std::string_view READY_FOR_DISPATCH[] = {"Ready for Dispatch"};
constexpr std::string_view DISPATCHED[] = {"Dispatched"};
constexpr std::string_view V1_RECEIPT_EVENTS[] = {"Received", "Closed"};

// Each action key appears once; findTransition returns the first match, so a repeated key would
// never be reached. v2 rows apply only to orders whose flow_version is "v2", v1 rows to all
// others.
const Transition TRANSITIONS[] = {
    // v2
    {"area_manager_approve", "Approve & Send to Store Manager", Flow::v2, PENDING_AM,
     "Pending Store Manager Review", AM_APPROVED_EVENTS, false, false, areaReviewer},
    {"area_manager_reject", "Confirm Reject", Flow::v2, PENDING_AM, "Rejected by Area Manager", AM_REJECTED,
     false, false, areaReviewer},
    {"store_manager_approve", "Approve", Flow::v2, PENDING_SM, "Approved by Store Manager", APPROVED_SM, false,
     false, fulfillmentManager},
    {"store_manager_reject", "Confirm Reject", Flow::v2, PENDING_SM, "Rejected by Store Manager", SM_REJECTED,
     false, false, fulfillmentManager},
    {"assign_driver", "Assign", Flow::v2, APPROVED_SM, "Driver Assigned", DRIVER_ASSIGNED, false, false,
     fulfillmentManager},
    {"reassign_driver", "Re-assign", Flow::v2, DRIVER_STAGES, "", REASSIGNED, true, false, fulfillmentManager},
    {"mark_preparing", "Mark Preparing", Flow::v2, DRIVER_ASSIGNED, "Preparing", PREPARING, false, false,
     fulfillmentTeam},
    {"mark_ready", "Mark Ready for Pickup", Flow::v2, PREPARING, "Ready for Pickup", READY_FOR_PICKUP, false,
     false, fulfillmentTeam},
    {"driver_pickup", "Confirm Pickup", Flow::v2, READY_FOR_PICKUP, "Picked Up by Driver", PICKUP_EVENTS, false,
     false, adminOrAssignedDriver},
    {"mark_out_for_delivery", "Mark Out for Delivery", Flow::v2, PICKED_UP, "Out for Delivery",
     OUT_FOR_DELIVERY, false, false, adminOrAssignedDriver},
    {"mark_delivered", "Mark Delivered to Branch", Flow::v2, ON_THE_ROAD, "Delivered to Branch", DELIVERED,
     false, false, adminOnly},
    {"confirm_receipt", "Confirm Receipt", Flow::v2, BRANCH_RECEIPT_STATUSES, "Closed", RECEIPT_EVENTS, false,
     false, adminOrBranchUser},
    {"bulk_area_manager_approve", "Approve all", Flow::v2, PENDING_AM, "Pending Store Manager Review",
     AM_APPROVED_EVENTS, false, true, areaReviewer},
    {"bulk_store_manager_approve", "Approve all", Flow::v2, PENDING_SM, "Approved by Store Manager", APPROVED_SM,
     false, true, fulfillmentManager},
    {"bulk_mark_ready", "Mark ready", Flow::v2, READY_FROM_BULK, "Ready for Pickup", READY_FOR_PICKUP, false,
     true, fulfillmentTeam},
    // legacy v1
    {"v1_acknowledge", "Acknowledge", Flow::v1, SUBMITTED, "Received by Store Team", RECEIVED_BY_STORE, false,
     false, v1Reviewer},
    {"v1_start_preparing", "Start Preparing", Flow::v1, RECEIVED_BY_STORE, "Preparing", PREPARING, false, false,
     v1Reviewer},
    {"v1_bulk_approve", "Approve all", Flow::v1, SUBMITTED, "Approved", APPROVED, false, true,
     adminOrStoreManager},
    {"v1_mark_ready_for_dispatch", "Mark Ready for Dispatch", Flow::v1, APPROVED_OR_PARTLY, "Ready for Dispatch",
     READY_FOR_DISPATCH, false, false, v1Reviewer},
    {"v1_bulk_mark_ready", "Mark ready", Flow::v1, APPROVED, "Ready for Dispatch", READY_FOR_DISPATCH, false,
     true, v1Reviewer},
    {"v1_dispatch", "Dispatch", Flow::v1, READY_FOR_DISPATCH, "Dispatched", DISPATCHED, false, false,
     v1Reviewer},
    {"v1_confirm_receipt", "Confirm Receipt", Flow::v1, DISPATCHED, "Closed", V1_RECEIPT_EVENTS, false, false,
     v1Receiver},
};

// An unknown action is refused. branch defaults to null, so only canAreaManagerReview, whose rule
// reads the branch, passes one.
bool allowed(std::string_view action, const json& user, const json& order, const json& branch = nullptr) {
  const Transition* t = findTransition(action);
  return t && mayPerform(*t, user, order, branch);
}

}  // namespace

// A CK manager counts only for central kitchen orders; an order that is not an object refuses
// everyone.
bool isFulfillmentManager(const json& user, const json& order) {
  if (!order.is_object()) return false;
  return isAdmin(user) || isStoreManager(user) || (isCkOrder(order) && isCKManager(user));
}

// The store team qualifies for both order types, the CK team only for central kitchen orders; an
// order that is not an object refuses everyone.
bool isFulfillmentTeam(const json& user, const json& order) {
  if (!order.is_object()) return false;
  return isStoreTeam(user) || (isCkOrder(order) && isCKTeam(user));
}

bool canAreaManagerReview(const json& user, const json& order, const json& branch) {
  return allowed("area_manager_approve", user, order, branch);
}
bool canStoreManagerReview(const json& user, const json& order) {
  return allowed("store_manager_approve", user, order);
}
bool canAssignDriver(const json& user, const json& order) {
  // True when either the first assignment or a re-assignment is open, which covers Approved by
  // Store Manager through Ready for Pickup.
  return allowed("assign_driver", user, order) || allowed("reassign_driver", user, order);
}
bool canMarkPreparing(const json& user, const json& order) { return allowed("mark_preparing", user, order); }
bool canMarkReadyForPickup(const json& user, const json& order) { return allowed("mark_ready", user, order); }
bool canDriverPickup(const json& user, const json& order) { return allowed("driver_pickup", user, order); }
bool canDriverMarkOutForDelivery(const json& user, const json& order) {
  return allowed("mark_out_for_delivery", user, order);
}
bool canDriverMarkDelivered(const json& user, const json& order) { return allowed("mark_delivered", user, order); }
bool canBranchConfirmReceipt(const json& user, const json& order) {
  return allowed("confirm_receipt", user, order);
}

// Only v2 orders await branch receipt, and only in a status from BRANCH_RECEIPT_STATUSES.
bool isAwaitingBranchReceipt(const json& order) {
  return isV2(order) && listed(BRANCH_RECEIPT_STATUSES, textField(order, "status"));
}

// Checks run in workflow order and the first allowed step wins, so a user able to take two steps
// is shown the earlier one. Both delivery steps map to driver_deliver.
std::optional<std::string_view> awaitingActionFor(const json& user, const json& order, const json& branch) {
  if (canAreaManagerReview(user, order, branch)) return "area_manager_review";
  if (canStoreManagerReview(user, order)) return "store_manager_review";
  if (canAssignDriver(user, order)) return "assign_driver";
  if (canMarkPreparing(user, order)) return "mark_preparing";
  if (canMarkReadyForPickup(user, order)) return "mark_ready";
  if (canDriverPickup(user, order)) return "driver_pickup";
  if (canDriverMarkOutForDelivery(user, order) || canDriverMarkDelivered(user, order)) return "driver_deliver";
  if (canBranchConfirmReceipt(user, order)) return "branch_receipt";
  return std::nullopt;
}

// Always uses the v2 precedence, so the area manager quantity counts for every line.
double effectiveOrderQty(const json& line) { return orderFinalQty(line, true); }

bool canViewOrder(const json& user, const json& order) {
  if (!user.is_object() || !order.is_object()) return false;
  // The assigned driver sees the order even without access to its branch.
  return isAdmin(user) || canSeeBranch(user, textField(order, "branch_id")) || isAssignedDriver(user, order);
}

std::span<const Transition> orderTransitions() { return TRANSITIONS; }

// A linear scan of the table; null for an unknown key.
const Transition* findTransition(std::string_view action) {
  for (const auto& t : TRANSITIONS)
    if (t.action == action) return &t;
  return nullptr;
}

// Shape, flow version and current status are checked before the actor rule, so
// store_manager_approve on an order in Pending Area Manager Review fails on status before any role
// is looked at.
bool mayPerform(const Transition& t, const json& user, const json& order, const json& branch) {
  if (!user.is_object() || !order.is_object()) return false;
  if (isV2(order) != (t.flow == Flow::v2)) return false;
  const auto& status = textField(order, "status");
  if (std::find(t.from.begin(), t.from.end(), status) == t.from.end()) return false;
  return t.who(user, order, branch);
}

std::string_view targetStatus(const Transition& t, const json& order) {
  // Re-assignment has an empty target, so the order keeps its current status.
  return t.to.empty() ? std::string_view(textField(order, "status")) : t.to;
}

std::vector<std::string> timelineEventNames(const Transition& t, const json& order) {
  std::vector<std::string> names;
  // With names_status each event text gets the current status appended; other events are copied
  // unchanged.
  for (auto e : t.events) names.emplace_back(t.names_status ? std::string(e) + textField(order, "status") : e);
  return names;
}

// The area manager must also be assigned to the branch; one ordering for any other branch goes
// through the normal review.
Submission submissionFor(const json& user, std::string_view branch_id) {
  const auto assigned = getAssignedBranchIds(user);
  const bool auto_approved = isAreaManager(user) &&
                             std::find(assigned.begin(), assigned.end(), branch_id) != assigned.end();
  // Four events are recorded so the timeline still shows the skipped review, with
  // AUTO_APPROVED_NOTE on the approval event.
  if (auto_approved)
    return {"Pending Store Manager Review",
            {{"Draft", ""},
             {"Submitted", ""},
             {"Approved by Area Manager", AUTO_APPROVED_NOTE},
             {"Pending Store Manager Review", ""}},
            true};
  return {"Pending Area Manager Review",
          {{"Draft", ""}, {"Submitted", ""}, {"Pending Area Manager Review", ""}},
          false};
}

}  // namespace qordel::core
