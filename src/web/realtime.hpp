// The realtime change feed: GET /realtime/v1/{table} streams the table's
// committed changes as Server-Sent Events, one JSON object per event
// ({type, table, new, old}), with heartbeats between them. A caller only
// receives changes to records of branches they may see.
#pragma once

#include "db/database.hpp"
#include "http/message.hpp"

namespace qordel::web {

http::Response open_change_feed(db::Database& db, const std::string& table, const db::json& user);

}  // namespace qordel::web
