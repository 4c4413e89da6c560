// Branch scope on the server: every list, detail page, action, function and
// upload that touches branch data passes through here, so a branch user can
// never reach another branch's records by typing an address or posting.
#pragma once

#include <string_view>

#include "db/database.hpp"

namespace qordel::services {

// `where` restricted to the branches the user may see (unchanged for users
// who see every branch). A requested branch outside the scope matches
// nothing.
db::json scopedFilter(const db::json& user, db::json where, std::string_view column = "branch_id");

// Whether the user may see a record, judged by its branch column. Records
// without that column are not branch data.
bool canSeeRecord(const db::json& user, const db::json& row, std::string_view column = "branch_id");

// The record, when it exists and the user may see it; else HttpError 404
// (a record of another branch is reported as missing, not as forbidden).
db::json requireVisible(const db::json& user, db::json row, std::string_view column = "branch_id");

}  // namespace qordel::services
