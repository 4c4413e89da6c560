// Roles, scopes, page access and identity helpers.
#include <gtest/gtest.h>

#include "core/identity.hpp"
#include "core/permissions.hpp"

using namespace qordel::core;

namespace {
// Builds a user that always has an email, using a default one when none is given. user({}) passes
// a null json, which the object check turns into an empty object.
json user(json fields) {
  if (!fields.is_object()) fields = json::object();
  fields["email"] = fields.value("email", "someone@qordel.test");
  return fields;
}
// A null user stands for nobody signed in.
const json kNoUser = nullptr;
}  // namespace

TEST(Roles, AppRoleResolution) {
  EXPECT_EQ(getAppRole(kNoUser), std::nullopt);
  // role "admin" overrides any app_role and resolves to super_admin.
  EXPECT_EQ(getAppRole(user({{"role", "admin"}, {"app_role", "driver"}})), "super_admin");
  // A missing or empty app_role defaults to branch_staff.
  EXPECT_EQ(getAppRole(user({})), "branch_staff");
  EXPECT_EQ(getAppRole(user({{"app_role", ""}})), "branch_staff");
  // Unknown role strings come back unchanged.
  EXPECT_EQ(getAppRole(user({{"app_role", "night_shift"}})), "night_shift");
  // Only role "admin" overrides; other role values leave app_role in charge.
  EXPECT_EQ(getAppRole(user({{"role", "authenticated"}, {"app_role", "quality"}})), "quality");
}

TEST(Roles, QuestionsPerRole) {
  // role -> which of the questions answer true
  using Question = bool (*)(const json&);
  // Predicates are named by strings so that each role's expected set can list the ones that must
  // be true.
  const std::vector<std::pair<const char*, Question>> questions = {
      {"isAdmin", isAdmin},         {"isStoreTeam", isStoreTeam},   {"isCKTeam", isCKTeam},
      {"isQuality", isQuality},     {"isBranchScoped", isBranchScoped}, {"isBranchUser", isBranchUser},
      {"canReviewTransferExceptions", canReviewTransferExceptions}, {"isDriver", isDriver},
      {"isAreaManager", isAreaManager}};
  // A predicate missing from a role's set must answer false. Only operations_manager and the
  // admins can review transfer exceptions, and the auditor answers false to all of them.
  const std::map<std::string, std::set<std::string>> expected = {
      {"super_admin", {"isAdmin", "isStoreTeam", "isCKTeam", "isQuality", "canReviewTransferExceptions"}},
      {"admin", {"isAdmin", "isStoreTeam", "isCKTeam", "isQuality", "canReviewTransferExceptions"}},
      {"operations_manager", {"canReviewTransferExceptions"}},
      {"area_manager", {"isBranchScoped", "isAreaManager"}},
      {"store_manager", {"isStoreTeam"}},
      {"store_staff", {"isStoreTeam"}},
      {"ck_manager", {"isCKTeam"}},
      {"ck_staff", {"isCKTeam"}},
      {"branch_manager", {"isBranchScoped", "isBranchUser"}},
      {"branch_staff", {"isBranchScoped", "isBranchUser"}},
      {"driver", {"isBranchScoped", "isDriver"}},
      {"quality", {"isQuality"}},
      {"auditor", {}},
  };
  // Every role is checked against every predicate.
  for (const auto& [role, yes] : expected) {
    const json u = user({{"app_role", role}});
    for (const auto& [name, q] : questions) EXPECT_EQ(q(u), yes.count(name) > 0) << role << " " << name;
  }
  // A missing user answers false to every question.
  for (const auto& [name, q] : questions) EXPECT_FALSE(q(kNoUser)) << name;
}

TEST(Scope, AllowedBranchesAndVisibility) {
  // A null user gets an empty list and so sees no branch.
  EXPECT_EQ(allowedBranchIds(kNoUser), std::vector<std::string>{});
  EXPECT_FALSE(canSeeBranch(kNoUser, "b1"));
  // nullopt means unrestricted: store and auditor roles see every branch.
  EXPECT_EQ(allowedBranchIds(user({{"app_role", "store_manager"}})), std::nullopt);
  EXPECT_TRUE(canSeeBranch(user({{"app_role", "auditor"}}), "anything"));
  const json am = user({{"app_role", "area_manager"}});
  EXPECT_EQ(allowedBranchIds(am), std::vector<std::string>{});  // none assigned: sees none, not all
  EXPECT_FALSE(canSeeBranch(am, "b1"));
  // A branch manager sees only the assigned ids.
  const json bm = user({{"app_role", "branch_manager"}, {"assigned_branch_ids", {"b1", "b2"}}});
  EXPECT_TRUE(canSeeBranch(bm, "b2"));
  EXPECT_FALSE(canSeeBranch(bm, "b3"));
  // assigned_branch_ids must be an array; a bare string yields no branches.
  EXPECT_EQ(getAssignedBranchIds(user({{"assigned_branch_ids", "b1"}})), std::vector<std::string>{});
}

TEST(Scope, AreaManagerOfBranch) {
  // An area manager matches a branch either by an assigned id or by their email in the branch's
  // area_manager_emails.
  const json am = user({{"app_role", "area_manager"}, {"email", "am@q.test"}, {"assigned_branch_ids", {"b1"}}});
  EXPECT_TRUE(isAreaManagerOfBranch(am, {{"id", "b1"}}));
  EXPECT_TRUE(isAreaManagerOfBranch(am, {{"id", "b9"}, {"area_manager_emails", {"am@q.test"}}}));
  EXPECT_FALSE(isAreaManagerOfBranch(am, {{"id", "b9"}}));
  // A null branch never matches.
  EXPECT_FALSE(isAreaManagerOfBranch(am, nullptr));
  // The role must be area_manager; an assignment alone is not enough.
  EXPECT_FALSE(isAreaManagerOfBranch(user({{"app_role", "branch_manager"}, {"assigned_branch_ids", {"b1"}}}), {{"id", "b1"}}));
  // Built without user(), this record has no email and does not match despite the assignment.
  EXPECT_FALSE(isAreaManagerOfBranch(json{{"app_role", "area_manager"}, {"assigned_branch_ids", {"b1"}}}, {{"id", "b1"}}));

  // The list holds the same area manager twice and a driver on b1.
  const json users = json::array({am, user({{"app_role", "area_manager"}, {"email", "am@q.test"}, {"assigned_branch_ids", {"b1"}}}),
                                  user({{"app_role", "driver"}, {"email", "d@q.test"}, {"assigned_branch_ids", {"b1"}}})});
  // Only area managers are returned, and the duplicate email appears once.
  EXPECT_EQ(areaManagerEmailsFromUsers("b1", users), std::vector<std::string>{"am@q.test"});
  // An empty branch id matches nobody.
  EXPECT_EQ(areaManagerEmailsFromUsers("", users), std::vector<std::string>{});
  // Empty entries are dropped from the branch's stored emails.
  EXPECT_EQ(branchAreaManagerEmails({{"area_manager_emails", {"a@q", "", "b@q"}}}), (std::vector<std::string>{"a@q", "b@q"}));
}

TEST(Navigation, ListsAndGate) {
  // Joins the nav keys, each followed by a space, so whole lists compare as one string.
  auto nav = [](json u) {
    std::string out;
    for (auto k : getNavForRole(u)) out += std::string(k) + " ";
    return out;
  };
  EXPECT_EQ(nav(user({{"app_role", "driver"}})), "dashboard driver_queue transfers notifications ");
  EXPECT_EQ(nav(user({{"app_role", "auditor"}})),
            "dashboard store_orders ck_orders receipts stock transfers waste reports audit notifications ");
  EXPECT_EQ(nav(user({{"app_role", "quality"}})), "dashboard waste reports notifications ");
  const std::string branch = "dashboard store_orders ck_orders receipts exceptions stock sales transfers waste reports notifications ";
  // An unknown role gets the branch staff list, because it falls under branch scope.
  EXPECT_EQ(nav(user({{"app_role", "branch_staff"}})), branch);
  EXPECT_EQ(nav(user({{"app_role", "night_shift"}})), branch);
  // A null user also gets the branch list, though getAppRole gives it no role.
  EXPECT_EQ(nav(kNoUser), branch);
  // role admin overrides app_role driver here, giving the full 34-key list.
  const auto admin = getNavForRole(user({{"role", "admin"}, {"app_role", "driver"}}));
  EXPECT_EQ(admin.size(), 34u);
  EXPECT_EQ(admin[15], "catalog_hub");
  EXPECT_EQ(admin.back(), "system_reset");

  const json driver = user({{"app_role", "driver"}});
  // A driver lacks ck_orders in its nav list and is refused it.
  EXPECT_FALSE(canOpenPage(driver, "ck_orders"));
  EXPECT_TRUE(canOpenPage(driver, "driver_queue"));
  EXPECT_TRUE(canOpenPage(user({{"app_role", "quality"}}), "dashboard"));
  // Admins may open every page key.
  EXPECT_TRUE(canOpenPage(user({{"app_role", "admin"}}), "driver_queue"));  // admins pass every key
  // A null user opens nothing, even though its nav list is not empty.
  EXPECT_FALSE(canOpenPage(kNoUser, "dashboard"));
  // The refusal names the role with underscores shown as spaces; with no user it says "your role".
  EXPECT_EQ(pageRefusalDescription(driver), "This action is not available for driver.");
  EXPECT_EQ(pageRefusalDescription(user({{"app_role", "store_staff"}})), "This action is not available for store staff.");
  EXPECT_EQ(pageRefusalDescription(kNoUser), "This action is not available for your role.");
}

TEST(Identity, DisplayNamesAndLabels) {
  // The fallback runs through display_name, full_name, the part of the email before "@", then
  // "Unknown". Empty strings are skipped.
  EXPECT_EQ(getDisplayName(kNoUser), "Unknown");
  EXPECT_EQ(getDisplayName(json{{"email", "ali.h@qordel.sa"}}), "ali.h");
  EXPECT_EQ(getDisplayName(json{{"display_name", ""}, {"full_name", "Ali Hassan"}}), "Ali Hassan");
  EXPECT_EQ(getDisplayName(json{{"display_name", "Ali"}, {"full_name", "Ali Hassan"}}), "Ali");
  EXPECT_EQ(getRoleLabel(kNoUser), "");
  // Known roles map to labels, unknown ones show raw, and an empty object resolves to Branch
  // Staff.
  EXPECT_EQ(getRoleLabel(json{{"app_role", "ck_manager"}}), "Central Kitchen Manager");
  EXPECT_EQ(getRoleLabel(json{{"role", "admin"}}), "Super Admin");
  EXPECT_EQ(getRoleLabel(json{{"app_role", "night_shift"}}), "night_shift");
  EXPECT_EQ(getRoleLabel(json::object()), "Branch Staff");
}

TEST(Identity, ResolveActor) {
  // Users are keyed by email and branches by id.
  const json users = {{"am@q.test", {{"email", "am@q.test"}, {"full_name", "Sara"}, {"app_role", "area_manager"}, {"assigned_branch_ids", {"b1"}}}}};
  const json branches = {{"b1", {{"id", "b1"}, {"name", "Olaya"}, {"code", "OLY"}, {"notes", "x"}}},
                         {"b2", {{"id", "b2"}, {"name", "Malqa"}, {"code", "MLQ"}}}};
  // An empty email with no fallback gives null.
  EXPECT_TRUE(resolveActor("", users, branches).is_null());
  const json known = resolveActor("am@q.test", users, branches);
  EXPECT_EQ(known["name"], "Sara");
  EXPECT_EQ(known["roleLabel"], "Area Manager");
  // The branch is the first assigned one, cut down to id, name and code, so notes are dropped.
  EXPECT_EQ(known["branch"], json({{"id", "b1"}, {"name", "Olaya"}, {"code", "OLY"}}));
  // A third fallback field names a branch that replaces the assigned one.
  EXPECT_EQ(resolveActor("am@q.test", users, branches, {"", "", "b2"})["branch"]["code"], "MLQ");
  // An unknown email takes its name from the fallback, and gets an empty role label unless a
  // fallback role is given.
  const json stranger = resolveActor("x.y@q.test", users, branches, {"Driver Omar"});
  EXPECT_EQ(stranger["name"], "Driver Omar");
  EXPECT_EQ(stranger["roleLabel"], "");
  EXPECT_EQ(resolveActor("x.y@q.test", users, branches, {"", "driver"})["roleLabel"], "Driver");
  // With no fallback name, the part of the email before "@" is used.
  EXPECT_EQ(resolveActor("x.y@q.test", users, branches)["name"], "x.y");
  // An empty email still resolves when a fallback name is given.
  EXPECT_EQ(resolveActor("", users, branches, {"System"})["name"], "System");
}

TEST(Scope, ScopedAndDefaultBranches) {
  // Branches arrive in descending id order.
  const json branches = json::array({{{"id", "b3"}}, {{"id", "b2"}}, {{"id", "b1"}}});
  const json bm = user({{"app_role", "branch_manager"}, {"assigned_branch_ids", {"b1", "b2"}}});
  // Filtering keeps the input order, and the default branch is the first scoped one.
  EXPECT_EQ(scopedBranches(bm, branches), json::array({{{"id", "b2"}}, {{"id", "b1"}}}));
  EXPECT_EQ(defaultBranch(bm, branches), json({{"id", "b2"}}));
  // An unrestricted role keeps all three branches.
  EXPECT_EQ(scopedBranches(user({{"app_role", "auditor"}}), branches).size(), 3u);
  // A driver with no assigned branches has no default.
  EXPECT_TRUE(defaultBranch(user({{"app_role", "driver"}}), branches).is_null());
}
