// The order workflow: statuses, who may act at each step, and the
// transitions between statuses. Every screen that offers an order action
// and every server guard that performs one asks this module. `user` is the
// profile record, `order` an orders row, `branch` a branches row; a null
// JSON value means absent and makes every predicate false.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

inline constexpr std::string_view STORE_ORDER = "Store Order";
inline constexpr std::string_view CK_ORDER = "Central Kitchen Order";

extern const std::array<std::string_view, 16> V2_STATUSES;
extern const std::array<std::string_view, 10> V1_STATUSES;
// V2 then the v1 statuses not already present: the order of filter menus.
extern const std::array<std::string_view, 22> ALL_STATUSES;
// In transit, with the branch as the next actor. A new in-transit status
// belongs here.
extern const std::array<std::string_view, 3> BRANCH_RECEIPT_STATUSES;

bool isV2(const json& order);

// Admin; the store team's manager for both order types; the CK manager
// for central kitchen orders only.
bool isFulfillmentManager(const json& user, const json& order);
// Admin; the store team for both order types; the CK team for central
// kitchen orders only.
bool isFulfillmentTeam(const json& user, const json& order);

bool canAreaManagerReview(const json& user, const json& order, const json& branch);
bool canStoreManagerReview(const json& user, const json& order);
bool canAssignDriver(const json& user, const json& order);  // assign or re-assign
bool canMarkPreparing(const json& user, const json& order);
bool canMarkReadyForPickup(const json& user, const json& order);
bool canDriverPickup(const json& user, const json& order);
bool canDriverMarkOutForDelivery(const json& user, const json& order);
// An administrative override: drivers never mark delivery; the branch's
// receipt closes the order.
bool canDriverMarkDelivered(const json& user, const json& order);
bool canBranchConfirmReceipt(const json& user, const json& order);
bool isAwaitingBranchReceipt(const json& order);

// The first step this user may take now: "area_manager_review",
// "store_manager_review", "assign_driver", "mark_preparing", "mark_ready",
// "driver_pickup", "driver_deliver" (out for delivery or the delivered
// override), "branch_receipt"; nothing when none.
std::optional<std::string_view> awaitingActionFor(const json& user, const json& order, const json& branch);

// Approved, else area manager, else requested quantity (0 when absent);
// a zero is a set value.
double effectiveOrderQty(const json& line);

// Lists show orders of allowedBranchIds(user); an order page opens for
// admins, users who see the branch, and the assigned driver.
bool canViewOrder(const json& user, const json& order);

// ---- Transitions -------------------------------------------------------

enum class Flow { v1, v2 };

using ActorRule = bool (*)(const json& user, const json& order, const json& branch);

struct Transition {
  std::string_view action;  // the key a form posts
  std::string_view button;  // the action's label
  Flow flow;
  // The statuses the order must be in, as loaded and as stored when
  // written: the write is guarded by them.
  std::span<const std::string_view> from;
  std::string_view to;  // empty: the status stays
  // Timeline events appended, in order. With `names_status` the single
  // event is its text followed by the current status.
  std::span<const std::string_view> events;
  bool names_status = false;
  bool bulk = false;
  ActorRule who;
};

std::span<const Transition> orderTransitions();
const Transition* findTransition(std::string_view action);

// The flow version, the current status and the actor all allow it.
bool mayPerform(const Transition& t, const json& user, const json& order, const json& branch = nullptr);
std::string_view targetStatus(const Transition& t, const json& order);
std::vector<std::string> timelineEventNames(const Transition& t, const json& order);

// What submission writes: the first stored status and the timeline events.
// An area manager assigned to the branch skips his own review.
struct Submission {
  std::string_view status;
  struct Event {
    std::string_view status;
    std::string_view notes;
  };
  std::vector<Event> events;
  bool auto_approved = false;
};
inline constexpr std::string_view AUTO_APPROVED_NOTE = "Auto-approved (submitted by Area Manager)";
Submission submissionFor(const json& user, std::string_view branch_id);

}  // namespace qordel::core
