#include "web/realtime.hpp"

#include <optional>

#include "db/entities.hpp"
#include "http/event_stream.hpp"
#include "services/scope.hpp"

namespace qordel::web {

namespace {

// The change as this user may see it. A record that moves between branches
// reaches a subscriber who sees only its old branch as a delete, and one
// who sees only its new branch as an insert, without the old contents.
std::optional<db::ChangeEvent> as_seen_by(const db::json& user, const db::ChangeEvent& e) {
  const bool sees_new = services::canSeeRecord(user, e.new_row);
  const bool sees_old = services::canSeeRecord(user, e.old_row);
  if (!sees_new && !sees_old) return std::nullopt;
  db::ChangeEvent seen = e;
  if (!sees_old) {
    seen.old_row = nullptr;
    if (e.type == "update") seen.type = "insert";
  }
  if (!sees_new) {
    seen.new_row = nullptr;
    seen.type = "delete";
  }
  return seen;
}

}  // namespace

http::Response open_change_feed(db::Database& db, const std::string& table, const db::json& user) {
  if (db::isPrivateTable(table) || !db.schema().table(table))
    throw http::HttpError(404, "No such table: " + table);
  auto stream = std::make_shared<http::EventStream>();
  std::weak_ptr<http::EventStream> weak = stream;
  const auto id = db.changes().subscribe(table, [weak, user](const db::ChangeEvent& e) {
    if (auto s = weak.lock()) {
      if (auto seen = as_seen_by(user, e)) s->send(seen->to_json().dump());
    }
  });
  stream->on_end([&db, id] { db.changes().unsubscribe(id); });
  stream->comment("connected");
  http::Response r;
  r.stream = std::move(stream);
  return r;
}

}  // namespace qordel::web
