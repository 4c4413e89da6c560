/*
 * Finds the e-mail addresses of a branch's area managers. One path derives them from user records
 * through a core helper, using the users passed in or else reading up to 500 users, newest first.
 * The other merges the branch's stored list with that derived list, keeps the stored order first,
 * drops duplicates and swallows failures.
 */
#include "services/area_managers.hpp"

#include <algorithm>

#include <spdlog/spdlog.h>

#include "core/permissions.hpp"
#include "db/entities.hpp"

namespace qordel::services {

std::vector<std::string> resolveAreaManagerEmailsForBranch(db::Database& db, const std::string& branch_id,
                                                           const db::json& users) {
  if (branch_id.empty()) return {};
  if (users.is_array()) return core::areaManagerEmailsFromUsers(branch_id, users);
  const db::json everyone = db::Entities(db, "users").list("-created_date", 500);
  return core::areaManagerEmailsFromUsers(branch_id, everyone);
}

std::vector<std::string> fetchBranchAreaManagerEmails(db::Database& db, const std::string& branch_id) noexcept {
  if (branch_id.empty()) return {};
  std::vector<std::string> out;
  try {
    db::json branch;
    try {
      branch = db::Entities(db, "branches").get(branch_id);
    } catch (const std::exception&) {
      // The stored list is then taken from a null branch.
      branch = nullptr;  // a failed branch read counts as no branch
    }
    out = core::branchAreaManagerEmails(branch);
    for (auto& email : resolveAreaManagerEmailsForBranch(db, branch_id))
      if (std::find(out.begin(), out.end(), email) == out.end()) out.push_back(std::move(email));
  } catch (const std::exception& e) {
    // Any other failure discards everything gathered and returns an empty list.
    spdlog::warn("[area-managers] lookup failed: {}", e.what());
    return {};
  }
  return out;
}

}  // namespace qordel::services
