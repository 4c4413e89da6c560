/*
 * Applies a user's branch scope to queries and to single records: core::allowedBranchIds gives the
 * user's branches, or nothing for users who see every branch, and each function turns that into a
 * filter, a yes/no answer, or a 404.
 */
#include "services/scope.hpp"

#include <algorithm>

#include "core/permissions.hpp"
#include "http/message.hpp"

namespace qordel::services {

db::json scopedFilter(const db::json& user, db::json where, std::string_view column) {
  const auto allowed = core::allowedBranchIds(user);
  if (!allowed) return where;
  if (!where.is_object()) where = db::json::object();
  const std::string key(column);
  db::json permitted = db::json::array();
  // Example with scope {A, B}: where {branch_id: "C"} becomes {branch_id: {$in: []}} and matches
  // nothing, while a missing or non-string condition becomes {$in: [A, B]}.
  if (where.contains(key) && where[key].is_string()) {
    // A single branch asked for: keep it only when it is in scope.
    if (std::find(allowed->begin(), allowed->end(), where[key].get<std::string>()) != allowed->end())
      permitted.push_back(where[key]);
  } else {
    for (const auto& id : *allowed) permitted.push_back(id);
  }
  where[key] = {{"$in", permitted}};
  return where;
}

bool canSeeRecord(const db::json& user, const db::json& row, std::string_view column) {
  if (!row.is_object()) return false;
  auto it = row.find(std::string(column));
  if (it == row.end()) return user.is_object();
  // A non-string branch value, such as null, is visible only to users without a branch
  // restriction.
  return it->is_string() ? core::canSeeBranch(user, it->get<std::string>())
                         : !core::allowedBranchIds(user).has_value();
}

db::json requireVisible(const db::json& user, db::json row, std::string_view column) {
  if (!canSeeRecord(user, row, column)) throw http::HttpError(404, "Not found", false);
  return row;
}

}  // namespace qordel::services
