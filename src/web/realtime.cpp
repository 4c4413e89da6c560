#include "web/realtime.hpp"

#include "http/event_stream.hpp"
#include "services/scope.hpp"

namespace qordel::web {

http::Response open_change_feed(db::Database& db, const std::string& table, const db::json& user) {
  if (!db.schema().table(table)) throw http::HttpError(404, "No such table: " + table);
  auto stream = std::make_shared<http::EventStream>();
  std::weak_ptr<http::EventStream> weak = stream;
  const auto id = db.changes().subscribe(table, [weak, user](const db::ChangeEvent& e) {
    const bool visible = services::canSeeRecord(user, e.new_row.is_object() ? e.new_row : e.old_row);
    if (!visible) return;
    if (auto s = weak.lock()) s->send(e.to_json().dump());
  });
  stream->on_end([&db, id] { db.changes().unsubscribe(id); });
  stream->comment("connected");
  http::Response r;
  r.stream = std::move(stream);
  return r;
}

}  // namespace qordel::web
