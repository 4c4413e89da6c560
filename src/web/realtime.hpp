// The realtime change feed: GET /realtime/v1/{table} streams the table's
// committed changes as Server-Sent Events, one JSON object per event
// ({type, table, new, old}), with heartbeats between them.
#pragma once

#include "db/database.hpp"
#include "http/message.hpp"

namespace qordel::web {

http::Response open_change_feed(db::Database& db, const std::string& table);

}  // namespace qordel::web
