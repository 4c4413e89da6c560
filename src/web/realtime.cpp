#include "web/realtime.hpp"

#include "http/event_stream.hpp"

namespace qordel::web {

http::Response open_change_feed(db::Database& db, const std::string& table) {
  if (!db.schema().table(table)) throw http::HttpError(404, "No such table: " + table);
  auto stream = std::make_shared<http::EventStream>();
  std::weak_ptr<http::EventStream> weak = stream;
  const auto id = db.changes().subscribe(table, [weak](const db::ChangeEvent& e) {
    if (auto s = weak.lock()) s->send(e.to_json().dump());
  });
  stream->on_end([&db, id] { db.changes().unsubscribe(id); });
  stream->comment("connected");
  http::Response r;
  r.stream = std::move(stream);
  return r;
}

}  // namespace qordel::web
