/*
 * Derives how a person appears: a display name, a role label, and an actor summary built from a
 * users object keyed by e-mail and a branches object keyed by id, with fallback values from the
 * record that refers to the person.
 */
#include "core/identity.hpp"

#include "core/fields.hpp"
#include "core/permissions.hpp"

namespace qordel::core {

namespace {

// Without an "@", find returns npos and the whole text is kept.
std::string local_part(const std::string& email) { return email.substr(0, email.find('@')); }

json branch_summary(const json& b) {
  return {{"id", b.value("id", json())}, {"name", b.value("name", json())}, {"code", b.value("code", json())}};
}

}  // namespace

// Takes the first non-empty of three name columns, then the e-mail's local part, and finally
// "Unknown".
std::string getDisplayName(const json& user) {
  for (const char* key : {"display_name", "full_name", "user_full_name"}) {
    auto v = textField(user, key);
    if (!v.empty()) return v;
  }
  auto local = local_part(textField(user, "email"));
  return local.empty() ? "Unknown" : local;
}

std::string getRoleLabel(const json& user) {
  if (!user.is_object()) return {};
  auto app_role = textField(user, "app_role");
  if (!app_role.empty()) return roleLabel(app_role);
  return roleLabel(getAppRole(user).value_or(""));
}

json resolveActor(const std::string& email, const json& users, const json& branches,
                  const ActorFallback& fallback) {
  // Returns null only when there is neither an e-mail nor a fallback name.
  if (email.empty() && fallback.name.empty()) return nullptr;
  const json user = users.is_object() && users.contains(email) ? users[email] : json();
  const bool known = user.is_object();

  std::string name;
  if (known) name = getDisplayName(user);
  // getDisplayName's "Unknown" counts as no name, so the fallback name or the local part is tried
  // before settling on it.
  if (name.empty() || name == "Unknown") {
    name = !fallback.name.empty() ? fallback.name : local_part(email);
    if (name.empty()) name = "Unknown";
  }

  std::string role_key = known ? textField(user, "app_role") : "";
  if (role_key.empty()) role_key = fallback.role;

  json branch = nullptr;
  auto lookup = [&](const std::string& id) -> json {
    return !id.empty() && branches.is_object() && branches.contains(id) ? branch_summary(branches[id]) : json();
  };
  // The fallback branch id wins. A known user's own assignment is used only when there is exactly
  // one; none or several leave branch null.
  branch = lookup(fallback.branch_id);
  if (branch.is_null() && known) {
    const auto assigned = getAssignedBranchIds(user);
    if (assigned.size() == 1) branch = lookup(assigned[0]);
  }
  return {{"email", email},
          {"name", name},
          {"roleLabel", role_key.empty() ? "" : roleLabel(role_key)},
          {"branch", branch}};
}

}  // namespace qordel::core
