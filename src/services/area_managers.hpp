// Whom to ask for approval and whom to tell: the area managers of a branch,
// from the users assigned to it and from the branch's own stored list.
#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace qordel::services {

// From `users` when given (an array), else from a fresh read of up to 500 users.
std::vector<std::string> resolveAreaManagerEmailsForBranch(db::Database& db, const std::string& branch_id,
                                                           const db::json& users = nullptr);

// The branch's stored list first, then the users-derived one, without
// duplicates. A failed read gives what could be read; never throws.
std::vector<std::string> fetchBranchAreaManagerEmails(db::Database& db, const std::string& branch_id) noexcept;

}  // namespace qordel::services
