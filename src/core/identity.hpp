// Turning a user or an e-mail address into what people see: a name, a role
// label and the branch they acted for.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace qordel::core {

using json = nlohmann::json;

// First non-empty of display_name, full_name, user_full_name, the e-mail's
// part before "@"; else "Unknown".
std::string getDisplayName(const json& user);
// The label of app_role, else of getAppRole; unknown keys as themselves;
// no user: empty.
std::string getRoleLabel(const json& user);

struct ActorFallback {
  std::string name;
  std::string role;
  std::string branch_id;
};
// {email, name, roleLabel, branch: {id, name, code} | null}, or null when
// there is neither an e-mail nor a fallback name. Directories: e-mail ->
// user and branch id -> branch, as JSON objects.
json resolveActor(const std::string& email, const json& users_by_email,
                  const json& branches_by_id, const ActorFallback& fallback = {});

}  // namespace qordel::core
