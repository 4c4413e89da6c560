/*
 * Answers role, branch-scope and page-access questions about a user profile held as JSON.
 * getAppRole resolves the role first; every role question, the navigation lookup and the refusal
 * text build on it, so a change there changes all of them. Branch scope flows from isBranchScoped
 * through allowedBranchIds into canSeeBranch and scopedBranches, where nullopt means unrestricted
 * and an empty list means nothing visible. Page access checks the page key against a fixed
 * navigation list for each role group.
 */
#include "core/permissions.hpp"

#include <algorithm>
#include <initializer_list>

#include "core/fields.hpp"

namespace qordel::core {

// Paired by index with kRoleLabels: the label of APP_ROLES[i] is kRoleLabels[i], so both arrays
// must change together and in the same order.
const std::array<std::string_view, 13> APP_ROLES = {
    "super_admin", "admin",   "operations_manager", "area_manager", "store_manager",
    "store_staff", "ck_manager", "ck_staff",        "branch_manager", "branch_staff",
    "driver",      "quality", "auditor"};

namespace {

constexpr std::array<std::string_view, 13> kRoleLabels = {
    "Super Admin",   "Admin",       "Operations Manager",      "Area Manager",
    "Store Manager", "Store Staff", "Central Kitchen Manager", "Central Kitchen Staff",
    "Branch Manager", "Branch Staff", "Driver",                "Quality Team",
    "Auditor"};

// False when there is no user, because getAppRole then gives nothing; any user object otherwise
// resolves to some role.
bool role_in(const json& user, std::initializer_list<std::string_view> roles) {
  const auto role = getAppRole(user);
  return role && std::find(roles.begin(), roles.end(), *role) != roles.end();
}

// Exact string comparison; no case folding or trimming.
bool contains(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Keeps only non-empty strings: numbers, nulls and empty texts in the array are dropped, and a
// non-array gives an empty list.
std::vector<std::string> text_list(const json& value) {
  std::vector<std::string> out;
  if (!value.is_array()) return out;
  for (const auto& v : value)
    if (v.is_string() && !v.get_ref<const std::string&>().empty()) out.push_back(v.get<std::string>());
  return out;
}

// Navigation lists by role group, in the order of the navigation table.
const std::vector<std::string_view> kAdminNav = {
    "dashboard", "store_orders", "ck_orders", "fulfillment", "receipts", "exceptions", "stock",
    "sales", "transfers", "transfer_exceptions", "waste", "adjustments", "reports",
    "notifications", "audit", "catalog_hub", "master_items", "master_sales_skus",
    "master_combos", "master_modifiers", "master_recipes", "master_pricing", "master_odoo",
    "master_branch_menu", "master_cross_branch_matrix", "master_pricing_health",
    "master_branch_templates", "generate_sales_skus", "extract_modifiers", "catalog_reports",
    "master_branches", "users", "odoo_sync", "system_reset"};
// Operations managers lack sales, adjustments, audit and every catalogue and administration page.
const std::vector<std::string_view> kOperationsNav = {
    "dashboard", "store_orders", "ck_orders", "fulfillment", "receipts", "exceptions", "stock",
    "transfers", "transfer_exceptions", "waste", "reports", "notifications"};
// The operations list plus sales.
const std::vector<std::string_view> kAreaManagerNav = {
    "dashboard", "store_orders", "ck_orders", "fulfillment", "receipts", "exceptions", "stock",
    "sales", "transfers", "transfer_exceptions", "waste", "reports", "notifications"};
const std::vector<std::string_view> kStoreNav = {
    "dashboard", "store_orders", "ck_orders", "fulfillment", "exceptions", "stock",
    "transfers", "reports", "notifications"};
const std::vector<std::string_view> kCentralKitchenNav = {
    "dashboard", "ck_orders", "fulfillment", "exceptions", "stock", "reports", "notifications"};
const std::vector<std::string_view> kDriverNav = {"dashboard", "driver_queue", "transfers",
                                                  "notifications"};
const std::vector<std::string_view> kQualityNav = {"dashboard", "waste", "reports",
                                                   "notifications"};
const std::vector<std::string_view> kAuditorNav = {
    "dashboard", "store_orders", "ck_orders", "receipts", "stock", "transfers", "waste",
    "reports", "audit", "notifications"};
// Also the fallback of getNavForRole for unknown roles and for no user.
const std::vector<std::string_view> kBranchNav = {
    "dashboard", "store_orders", "ck_orders", "receipts", "exceptions", "stock", "sales",
    "transfers", "waste", "reports", "notifications"};

}  // namespace

std::string roleLabel(std::string_view key) {
  // Linear search over the paired arrays: "ck_staff" is index 7 and gives "Central Kitchen Staff".
  for (size_t i = 0; i < APP_ROLES.size(); ++i)
    if (APP_ROLES[i] == key) return std::string(kRoleLabels[i]);
  return std::string(key);
}

std::optional<std::string> getAppRole(const json& user) {
  if (!user.is_object()) return std::nullopt;
  // A role of "admin" overrides app_role, so such a user is super_admin whatever app_role holds.
  if (textField(user, "role") == "admin") return "super_admin";
  auto app_role = textField(user, "app_role");
  // A missing or empty app_role becomes branch_staff, so every user object resolves to a role.
  return app_role.empty() ? "branch_staff" : app_role;
}

// Covers both keys because an app_role of "admin" stays "admin", while role "admin" becomes
// super_admin.
bool isAdmin(const json& u) { return role_in(u, {"super_admin", "admin"}); }
bool isAreaManager(const json& u) { return role_in(u, {"area_manager"}); }
bool isOperationsManager(const json& u) { return role_in(u, {"operations_manager"}); }
// Operations managers join the administrators here, though isAdmin does not include them.
bool canReviewTransferExceptions(const json& u) {
  return role_in(u, {"operations_manager", "super_admin", "admin"});
}
bool isStoreManager(const json& u) { return role_in(u, {"store_manager"}); }
bool isCKManager(const json& u) { return role_in(u, {"ck_manager"}); }
bool isDriver(const json& u) { return role_in(u, {"driver"}); }
// Administrators count as members of the store, central kitchen and quality teams.
bool isStoreTeam(const json& u) {
  return role_in(u, {"super_admin", "admin", "store_manager", "store_staff"});
}
bool isCKTeam(const json& u) { return role_in(u, {"super_admin", "admin", "ck_manager", "ck_staff"}); }
bool isQuality(const json& u) { return role_in(u, {"super_admin", "admin", "quality"}); }
// Area managers and drivers are scoped like branch users and see only their assigned branches.
bool isBranchScoped(const json& u) {
  return role_in(u, {"branch_manager", "branch_staff", "area_manager", "driver"});
}
// Unlike isBranchScoped, leaves out area managers and drivers.
bool isBranchUser(const json& u) { return role_in(u, {"branch_manager", "branch_staff"}); }

std::vector<std::string> getAssignedBranchIds(const json& user) {
  // A missing key gives an empty list, which for a scoped user means no visible branch.
  if (!user.is_object() || !user.contains("assigned_branch_ids")) return {};
  return text_list(user["assigned_branch_ids"]);
}

std::optional<std::vector<std::string>> allowedBranchIds(const json& user) {
  // No user gets an empty list, not nullopt, so canSeeBranch and scopedBranches show nothing
  // instead of everything.
  if (!user.is_object()) return std::vector<std::string>{};
  // Roles outside the scoped set get nullopt, meaning every branch.
  if (!isBranchScoped(user)) return std::nullopt;
  return getAssignedBranchIds(user);
}

bool canSeeBranch(const json& user, std::string_view branch_id) {
  const auto allowed = allowedBranchIds(user);
  // Example: a store_manager sees any id; a branch_staff assigned ["b1"] sees "b1" only.
  return !allowed || contains(*allowed, branch_id);
}

bool isAreaManagerOfBranch(const json& user, const json& branch) {
  const std::string email = textField(user, "email");
  // Requires an area manager with an email; assignment is checked first, then the branch's own
  // email list, so either record alone is enough. Emails are compared exactly.
  if (!isAreaManager(user) || !branch.is_object() || email.empty()) return false;
  if (contains(getAssignedBranchIds(user), textField(branch, "id"))) return true;
  return contains(branchAreaManagerEmails(branch), email);
}

json scopedBranches(const json& user, const json& branches) {
  json out = json::array();
  if (!branches.is_array()) return out;
  const auto allowed = allowedBranchIds(user);
  for (const auto& b : branches) {
    if (!b.is_object()) continue;
    // Non-object entries are skipped even for unrestricted users; the order of the input list is
    // kept.
    if (!allowed || contains(*allowed, textField(b, "id"))) out.push_back(b);
  }
  return out;
}

json defaultBranch(const json& user, const json& branches) {
  json scoped = scopedBranches(user, branches);
  // A null JSON value when nothing is visible.
  return scoped.empty() ? json() : scoped[0];
}

std::vector<std::string> areaManagerEmailsFromUsers(std::string_view branch_id, const json& users) {
  std::vector<std::string> out;
  // An empty branch id or a non-array users value gives no emails.
  if (branch_id.empty() || !users.is_array()) return out;
  for (const auto& u : users) {
    const std::string email = textField(u, "email");
    // Repeats are skipped so each email appears once, in the order of the users list; users
    // without an email are ignored.
    if (isAreaManager(u) && !email.empty() && contains(getAssignedBranchIds(u), branch_id) &&
        !contains(out, email))
      out.push_back(email);
  }
  return out;
}

std::vector<std::string> branchAreaManagerEmails(const json& branch) {
  // Emails as stored on the branch row, with non-text and empty entries dropped.
  if (!branch.is_object() || !branch.contains("area_manager_emails")) return {};
  return text_list(branch["area_manager_emails"]);
}

std::vector<std::string_view> getNavForRole(const json& user) {
  // No user gives an empty role, which falls through to kBranchNav.
  const auto role = getAppRole(user).value_or("");
  if (role == "super_admin" || role == "admin") return kAdminNav;
  if (role == "operations_manager") return kOperationsNav;
  if (role == "area_manager") return kAreaManagerNav;
  if (role == "store_manager" || role == "store_staff") return kStoreNav;
  if (role == "ck_manager" || role == "ck_staff") return kCentralKitchenNav;
  if (role == "driver") return kDriverNav;
  if (role == "quality") return kQualityNav;
  if (role == "auditor") return kAuditorNav;
  return kBranchNav;  // branch roles, any other value, and no user
}

bool canOpenPage(const json& user, std::string_view page_key) {
  if (!user.is_object()) return false;
  // No user is refused first; after that administrators pass any key, even one in no list, and
  // "dashboard" passes for everyone.
  if (isAdmin(user) || page_key == "dashboard") return true;
  const auto nav = getNavForRole(user);
  return std::find(nav.begin(), nav.end(), page_key) != nav.end();
}

std::string pageRefusalDescription(const json& user) {
  std::string role = getAppRole(user).value_or("");
  // Underscores become spaces, so "store_manager" reads "store manager"; with no user the role is
  // empty and the text says "your role".
  std::replace(role.begin(), role.end(), '_', ' ');
  return "This action is not available for " + (role.empty() ? std::string("your role") : role) + ".";
}

}  // namespace qordel::core
