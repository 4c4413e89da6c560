/*
 * An in-process publish/subscribe hub keyed by table name, where an empty table means every table.
 * publish copies the matching callbacks while holding the mutex, then calls them after releasing
 * it. A callback can therefore subscribe or unsubscribe without deadlocking.
 */
#include "db/changes.hpp"

#include <spdlog/spdlog.h>

namespace qordel::db {

ChangeEvent ChangeEvent::from_json(const nlohmann::json& j) {
  return {j.value("table", ""), j.value("type", ""), j.value("new", nlohmann::json()),
          j.value("old", nlohmann::json())};
}

std::uint64_t ChangeHub::subscribe(std::string table, Callback callback) {
  std::lock_guard lock(mutex_);
  // Ids start at 1 and only increase, so an id is not handed out twice.
  const auto id = next_id_++;
  subscribers_.push_back({id, std::move(table), std::make_shared<Callback>(std::move(callback))});
  return id;
}

void ChangeHub::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // Unsubscribing an unknown or already removed id does nothing.
  std::erase_if(subscribers_, [id](const Subscriber& s) { return s.id == id; });
}

void ChangeHub::publish(const ChangeEvent& event) {
  // Callbacks are shared_ptrs, so one unsubscribed while an event is being delivered stays alive
  // for that call and still receives the event.
  std::vector<std::shared_ptr<Callback>> targets;
  {
    std::lock_guard lock(mutex_);
    for (const auto& s : subscribers_)
      if (s.table.empty() || s.table == event.table) targets.push_back(s.callback);
  }
  for (const auto& cb : targets) {
    try {
      (*cb)(event);
    } catch (const std::exception& e) {
      spdlog::warn("[changes] subscriber failed: {}", e.what());
    }
  }
}

}  // namespace qordel::db
