// One open Server-Sent Events answer. Producers on any thread queue events;
// the server writes them out on the connection's own strand. Holds no thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace qordel::http {

class EventStream {
 public:
  // A client that falls this far behind is cut off; it reconnects and
  // reloads, which beats holding an unbounded queue for it.
  static constexpr size_t kMaxQueued = 1000;

  void send(const std::string& data);  // one "data:" event
  void comment(const std::string& text);
  void close();
  bool closed() const;

  // Runs once when the stream ends, whichever side ended it.
  void on_end(std::function<void()> callback);

  // Server side.
  void attach(std::function<void()> wake);
  std::deque<std::string> take();
  void ended();

 private:
  void push(std::string chunk);
  mutable std::mutex mutex_;
  std::deque<std::string> queue_;
  std::function<void()> wake_;
  std::function<void()> on_end_;
  bool closed_ = false;
  bool ended_ = false;
};

}  // namespace qordel::http
