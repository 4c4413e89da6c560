// Pieces of the PostgreSQL driver that are pure text work, kept testable.
#pragma once

#include <string>
#include <string_view>

namespace qordel::db {

// Rewrites `?` placeholders as `$1`, `$2` ... outside quoted text.
std::string positional_placeholders(std::string_view sql);

// A timestamptz as PostgreSQL prints it in UTC -> ISO-8601 with ms and "Z".
std::string iso_from_pg_timestamp(std::string_view pg_text);

}  // namespace qordel::db

#include <atomic>
#include <functional>
#include <thread>

namespace qordel::db {

// Listens on one NOTIFY channel on a connection of its own, reconnecting
// after failures, and hands each payload to `on_payload` on its thread.
class PgListener {
 public:
  PgListener(std::string url, std::string channel,
             std::function<void(const std::string&)> on_payload);
  ~PgListener();
  PgListener(const PgListener&) = delete;
  PgListener& operator=(const PgListener&) = delete;

 private:
  void loop();
  std::string url_;
  std::string channel_;
  std::function<void(const std::string&)> on_payload_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace qordel::db
