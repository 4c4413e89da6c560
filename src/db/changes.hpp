// Change events of committed writes, fanned out in-process. With PostgreSQL
// the database also carries them to other server instances (see
// database.cpp), which publish them into their own hub.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qordel::db {

struct ChangeEvent {
  std::string table;
  std::string type;  // "insert", "update" or "delete"
  nlohmann::json new_row;  // null for a delete
  nlohmann::json old_row;  // null for an insert

  nlohmann::json to_json() const {
    return {{"type", type}, {"table", table}, {"new", new_row}, {"old", old_row}};
  }
  static ChangeEvent from_json(const nlohmann::json& j);
};

class ChangeHub {
 public:
  using Callback = std::function<void(const ChangeEvent&)>;

  // `table` empty: every table. Callbacks run on the committing thread, after
  // commit, and must be quick.
  std::uint64_t subscribe(std::string table, Callback callback);
  void unsubscribe(std::uint64_t id);
  void publish(const ChangeEvent& event);

 private:
  struct Subscriber {
    std::uint64_t id;
    std::string table;
    std::shared_ptr<Callback> callback;
  };
  std::mutex mutex_;
  std::vector<Subscriber> subscribers_;
  std::uint64_t next_id_ = 1;
};

}  // namespace qordel::db
