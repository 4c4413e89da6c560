// Roles, role questions, branch scope and page access. A user is the
// profile record (the `users` row); a null JSON value means "no user".
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

// Role keys in the order of every role picker.
extern const std::array<std::string_view, 13> APP_ROLES;
// The label of a role key; an unknown key is shown as itself.
std::string roleLabel(std::string_view role_key);

// No user: nullopt. `role` "admin": super_admin. A non-empty `app_role`:
// that value (also one outside APP_ROLES). Otherwise branch_staff.
std::optional<std::string> getAppRole(const json& user);

bool isAdmin(const json& user);
bool isAreaManager(const json& user);
bool isOperationsManager(const json& user);
bool canReviewTransferExceptions(const json& user);
bool isStoreManager(const json& user);
bool isCKManager(const json& user);
bool isDriver(const json& user);
bool isStoreTeam(const json& user);
bool isCKTeam(const json& user);
bool isQuality(const json& user);
bool isBranchScoped(const json& user);
bool isBranchUser(const json& user);

std::vector<std::string> getAssignedBranchIds(const json& user);
// nullopt: every branch. No user: an empty list (nothing visible).
std::optional<std::vector<std::string>> allowedBranchIds(const json& user);
bool canSeeBranch(const json& user, std::string_view branch_id);
bool isAreaManagerOfBranch(const json& user, const json& branch);

// The branches a user may see, in the list's order (newest first), and the
// first of them as the default; inactive branches are kept (pickers drop them).
json scopedBranches(const json& user, const json& branches);
json defaultBranch(const json& user, const json& branches);  // null when none

// Area managers of a branch from a users list in memory / a branch row.
std::vector<std::string> areaManagerEmailsFromUsers(std::string_view branch_id, const json& users);
std::vector<std::string> branchAreaManagerEmails(const json& branch);

// The role's page keys, in navigation order.
std::vector<std::string_view> getNavForRole(const json& user);
// The page gate: administrators pass every key; others their navigation
// plus "dashboard".
bool canOpenPage(const json& user, std::string_view page_key);
// "This action is not available for driver." ("your role" without one).
std::string pageRefusalDescription(const json& user);

}  // namespace qordel::core
