// Who may take which step of an order, per role, order type and flow.
#include <gtest/gtest.h>

#include <set>

#include "core/order_flow.hpp"

using namespace qordel::core;

namespace {

json user(const char* role, const char* email, json branches = json::array()) {
  return {{"app_role", role}, {"email", email}, {"assigned_branch_ids", branches}};
}

json order(std::string_view type, std::string_view status, bool v2 = true) {
  json o = {{"id", "o1"}, {"order_type", type}, {"status", status}, {"branch_id", "b1"},
            {"assigned_driver_email", "drv@q.sa"}};
  if (v2) o["flow_version"] = "v2";
  return o;
}

const json BRANCH = {{"id", "b1"}, {"area_manager_emails", {"listed@q.sa"}}};

// Every action the user may take on the order, by transition key.
std::set<std::string> actions(const json& u, const json& o, const json& branch = BRANCH) {
  std::set<std::string> out;
  // Collects every transition key mayPerform allows for this user, order and branch.
  for (const auto& t : orderTransitions())
    if (mayPerform(t, u, o, branch)) out.emplace(t.action);
  return out;
}

}  // namespace

TEST(OrderFlow, StatusLists) {
  // There are 22 statuses. The ones checked appear once, even though v1 and v2 share them.
  EXPECT_EQ(ALL_STATUSES.size(), 22u);
  for (auto once : {"Draft", "Submitted", "Preparing", "Closed"})
    EXPECT_EQ(std::count(ALL_STATUSES.begin(), ALL_STATUSES.end(), once), 1) << once;
  // The legacy-only statuses are the last six entries of the list.
  const std::vector<std::string_view> v1_tail(ALL_STATUSES.end() - 6, ALL_STATUSES.end());
  EXPECT_EQ(v1_tail, (std::vector<std::string_view>{"Received by Store Team", "Approved", "Partially Approved",
                                                    "Ready for Dispatch", "Dispatched", "Received"}));
  // Driver assignment comes before preparing.
  const auto pos = [](std::string_view s) { return std::find(V2_STATUSES.begin(), V2_STATUSES.end(), s); };
  // In the v2 flow, a driver is assigned before the order is prepared.
  EXPECT_LT(pos("Driver Assigned"), pos("Preparing"));
}

TEST(OrderFlow, WhoMayActPerRoleAndOrderType) {
  const json admin = user("admin", "a@q.sa");
  const json store_manager = user("store_manager", "sm@q.sa");
  const json ck_manager = user("ck_manager", "ck@q.sa");
  const json ck_staff = user("ck_staff", "cks@q.sa");
  const json store_staff = user("store_staff", "ss@q.sa");
  struct Case {
    const char* name;
    json user;
    json order;
    std::set<std::string> expected;
  };
  // Short aliases for the two order types, so the case table stays readable.
  const std::string_view S = STORE_ORDER, C = CK_ORDER;
  // The cases cover role against order type for store and CK orders, a driver matched by
  // assigned_driver_email, admin overrides, and a branch role checked against assigned branches.
  // Legacy orders only offer v1_ actions.
  const std::vector<Case> cases = {
      {"store manager reviews a store order", store_manager, order(S, "Pending Store Manager Review"),
       {"store_manager_approve", "store_manager_reject", "bulk_store_manager_approve"}},
      {"store manager reviews a CK order", store_manager, order(C, "Pending Store Manager Review"),
       {"store_manager_approve", "store_manager_reject", "bulk_store_manager_approve"}},
      {"CK manager refused on a store order review", ck_manager, order(S, "Pending Store Manager Review"), {}},
      {"CK manager refused driver assignment on a store order", ck_manager, order(S, "Approved by Store Manager"),
       {}},
      {"CK manager assigns on a CK order", ck_manager, order(C, "Approved by Store Manager"),
       {"assign_driver", "bulk_mark_ready"}},
      {"store manager prepares a CK order", store_manager, order(C, "Driver Assigned"),
       {"mark_preparing", "reassign_driver"}},
      {"CK staff prepares a CK order", ck_staff, order(C, "Driver Assigned"), {"mark_preparing"}},
      {"CK staff refused on a store order", ck_staff, order(S, "Driver Assigned"), {}},
      {"CK staff marks a CK order ready", ck_staff, order(C, "Preparing"), {"mark_ready", "bulk_mark_ready"}},
      {"store staff never assigns", store_staff, order(S, "Approved by Store Manager"), {"bulk_mark_ready"}},
      {"ready without a driver still offers assignment", store_manager, order(S, "Ready for Pickup"),
       {"reassign_driver"}},
      {"assigned driver picks up", user("driver", "drv@q.sa"), order(S, "Ready for Pickup"), {"driver_pickup"}},
      {"another driver cannot pick up", user("driver", "other@q.sa"), order(S, "Ready for Pickup"), {}},
      {"admin picks up", admin, order(S, "Ready for Pickup"), {"driver_pickup", "reassign_driver"}},
      {"driver goes out for delivery but never delivers", user("driver", "drv@q.sa"),
       order(S, "Picked Up by Driver"), {"mark_out_for_delivery"}},
      {"driver on the road has nothing more", user("driver", "drv@q.sa"), order(S, "Out for Delivery"), {}},
      {"admin may override delivery", admin, order(S, "Out for Delivery"), {"mark_delivered", "confirm_receipt"}},
      {"branch confirms receipt at pickup already", user("branch_manager", "bm@q.sa", {"b1"}),
       order(S, "Picked Up by Driver"), {"confirm_receipt"}},
      {"branch of another branch cannot", user("branch_staff", "bs@q.sa", {"b2"}), order(S, "Delivered to Branch"),
       {}},
      {"closed and rejected end the flow", admin, order(S, "Closed"), {}},
      {"rejected ends the flow", admin, order(S, "Rejected by Area Manager"), {}},
      // Legacy orders: no v2 action even in a v2 status.
      {"v1 in a v2 status", admin, order(S, "Pending Store Manager Review", false), {}},
      {"v1 store reviewer", store_staff, order(S, "Submitted", false), {"v1_acknowledge"}},
      {"v1 bulk approve", store_manager, order(S, "Submitted", false), {"v1_acknowledge", "v1_bulk_approve"}},
      {"v1 CK reviewer", ck_staff, order(C, "Received by Store Team", false), {"v1_start_preparing"}},
      {"v1 CK staff not on store orders", ck_staff, order(S, "Submitted", false), {}},
      {"v1 partly approved", store_staff, order(S, "Partially Approved", false), {"v1_mark_ready_for_dispatch"}},
      {"v1 branch receives", user("branch_staff", "bs@q.sa", {"b1"}), order(S, "Dispatched", false),
       {"v1_confirm_receipt"}},
      {"v1 supplying team does not receive", store_manager, order(S, "Dispatched", false), {}},
  };
  // Sets are compared exactly, so an extra allowed action fails a case just as a missing one does.
  for (const auto& c : cases) EXPECT_EQ(actions(c.user, c.order), c.expected) << c.name;
}

// An area manager may review through an assigned branch or by being listed on the branch. An empty
// email, a null branch, a null user or a null order are all refused, and an admin may always
// review.
TEST(OrderFlow, AreaManagerOfTheBranch) {
  const json pending = order(STORE_ORDER, "Pending Area Manager Review");
  EXPECT_TRUE(canAreaManagerReview(user("area_manager", "am@q.sa", {"b1"}), pending, BRANCH));
  EXPECT_TRUE(canAreaManagerReview(user("area_manager", "listed@q.sa"), pending, BRANCH)) << "listed on the branch";
  EXPECT_FALSE(canAreaManagerReview(user("area_manager", "", {"b1"}), pending, BRANCH)) << "no e-mail";
  EXPECT_FALSE(canAreaManagerReview(user("area_manager", "am@q.sa", {"b1"}), pending, nullptr)) << "no branch";
  EXPECT_FALSE(canAreaManagerReview(user("area_manager", "am@q.sa", {"b2"}), pending, json{{"id", "b2"}}))
      << "another branch's record";
  EXPECT_TRUE(canAreaManagerReview(user("admin", "a@q.sa"), pending, BRANCH));
  EXPECT_FALSE(canAreaManagerReview(nullptr, pending, BRANCH));
  EXPECT_FALSE(canAreaManagerReview(user("admin", "a@q.sa"), nullptr, BRANCH));
}

TEST(OrderFlow, AwaitingActionAndVisibility) {
  const json sm = user("store_manager", "sm@q.sa");
  const json admin = user("admin", "a@q.sa");
  EXPECT_EQ(awaitingActionFor(admin, order(STORE_ORDER, "Pending Area Manager Review"), BRANCH),
            "area_manager_review");
  EXPECT_EQ(awaitingActionFor(sm, order(STORE_ORDER, "Approved by Store Manager"), BRANCH), "assign_driver");
  // For a store manager, driver assignment is reported ahead of the preparing step itself.
  EXPECT_EQ(awaitingActionFor(sm, order(STORE_ORDER, "Preparing"), BRANCH), "assign_driver")
      << "re-assignment comes first";
  EXPECT_EQ(awaitingActionFor(user("ck_staff", "c@q.sa"), order(CK_ORDER, "Preparing"), BRANCH), "mark_ready");
  EXPECT_EQ(awaitingActionFor(user("driver", "drv@q.sa"), order(STORE_ORDER, "Picked Up by Driver"), BRANCH),
            "driver_deliver");
  EXPECT_EQ(awaitingActionFor(user("branch_staff", "b@q.sa", {"b1"}), order(STORE_ORDER, "Out for Delivery"),
                              BRANCH),
            "branch_receipt");
  // A branch user has nothing awaiting while the order is still being prepared.
  EXPECT_EQ(awaitingActionFor(user("branch_staff", "b@q.sa", {"b1"}), order(STORE_ORDER, "Preparing"), BRANCH),
            std::nullopt);
  EXPECT_TRUE(isAwaitingBranchReceipt(order(STORE_ORDER, "Delivered to Branch")));
  // Awaiting branch receipt needs a v2 order.
  EXPECT_FALSE(isAwaitingBranchReceipt(order(STORE_ORDER, "Delivered to Branch", false)));

  const json o = order(STORE_ORDER, "Preparing");
  // The assigned driver may view the order even though it is outside his assigned branches.
  EXPECT_TRUE(canViewOrder(user("driver", "drv@q.sa", {"b9"}), o)) << "assigned driver outside his branches";
  EXPECT_FALSE(canViewOrder(user("driver", "x@q.sa", {"b9"}), o));
  EXPECT_TRUE(canViewOrder(user("branch_manager", "b@q.sa", {"b1"}), o));
  EXPECT_TRUE(canViewOrder(user("store_staff", "s@q.sa"), o)) << "unrestricted scope";
}

TEST(OrderFlow, EffectiveQuantity) {
  struct Case {
    json line;
    double qty;
  };
  // An approved 0 is kept as 0. An empty-string approval falls back to the area manager's 4. A
  // null area manager quantity falls back to requested 5. An empty line gives 0.
  const std::vector<Case> cases = {
      {{{"requested_qty", 5}, {"area_manager_qty", 4}, {"approved_qty", 0}}, 0},
      {{{"requested_qty", 5}, {"area_manager_qty", 4}, {"approved_qty", ""}}, 4},
      {{{"requested_qty", 5}, {"area_manager_qty", nullptr}}, 5},
      {json::object(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(effectiveOrderQty(c.line), c.qty) << c.line.dump();
}

TEST(OrderFlow, TransitionEventsAndSubmission) {
  const auto* reassign = findTransition("reassign_driver");
  ASSERT_NE(reassign, nullptr);
  const json preparing = order(STORE_ORDER, "Preparing");
  // Reassigning the driver keeps the current status and records one event naming it.
  EXPECT_EQ(targetStatus(*reassign, preparing), "Preparing");
  EXPECT_EQ(timelineEventNames(*reassign, preparing),
            std::vector<std::string>{"Driver re-assigned at Preparing"});
  const auto* receipt = findTransition("confirm_receipt");
  // Confirming receipt emits two events: received, then closed.
  EXPECT_EQ(timelineEventNames(*receipt, order(STORE_ORDER, "Out for Delivery")),
            (std::vector<std::string>{"Received by Branch", "Closed"}));
  EXPECT_EQ(findTransition("no_such_step"), nullptr);

  // An area manager assigned to the branch has his own order auto-approved past his review. It
  // yields four events, the third with the auto-approved note.
  const auto by_am = submissionFor(user("area_manager", "am@q.sa", {"b1"}), "b1");
  EXPECT_TRUE(by_am.auto_approved);
  EXPECT_EQ(by_am.status, "Pending Store Manager Review");
  ASSERT_EQ(by_am.events.size(), 4u);
  EXPECT_EQ(by_am.events[2].notes, AUTO_APPROVED_NOTE);
  // Listed on the branch but not assigned: his own order still goes to review.
  const auto listed = submissionFor(user("area_manager", "listed@q.sa"), "b1");
  EXPECT_EQ(listed.status, "Pending Area Manager Review");
  // A branch manager's submission yields three events, one fewer than an auto-approved one.
  EXPECT_EQ(submissionFor(user("branch_manager", "b@q.sa", {"b1"}), "b1").events.size(), 3u);
}
