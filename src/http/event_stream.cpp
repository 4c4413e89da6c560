/*
 * Buffers Server-Sent Events text under one mutex so producers on any thread can queue events
 * while the server drains them with take. Each push calls the wake callback the server attached;
 * ended runs once when the connection goes, dropping wake and firing on_end. Callbacks run after
 * the lock is released, so they may call back into the stream.
 */
#include "http/event_stream.hpp"

namespace qordel::http {

void EventStream::send(const std::string& data) {
  std::string chunk;
  size_t start = 0;
  // A newline inside the data would end the field early; split it over lines.
  while (true) {
    const size_t nl = data.find('\n', start);
    // "a\nb" becomes "data: a\ndata: b\n"; the blank line added by push ends the event.
    chunk += "data: " + data.substr(start, nl == std::string::npos ? nl : nl - start) + "\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  push(chunk + "\n");
}

void EventStream::comment(const std::string& text) { push(": " + text + "\n\n"); }

void EventStream::push(std::string chunk) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    // A full queue drops this chunk and closes the stream instead of growing.
    if (queue_.size() >= kMaxQueued) {
      closed_ = true;
    } else {
      queue_.push_back(std::move(chunk));
    }
    wake = wake_;
  }
  // Wakes the server after closing too, so it sees the closed stream and finishes.
  if (wake) wake();
}

void EventStream::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    wake = wake_;
  }
  if (wake) wake();
}

bool EventStream::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventStream::on_end(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  on_end_ = std::move(callback);
}

void EventStream::attach(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

std::deque<std::string> EventStream::take() {
  std::lock_guard lock(mutex_);
  // Hands over everything queued and leaves the queue empty.
  return std::exchange(queue_, {});
}

void EventStream::ended() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    // A second call returns early, and on_end is moved out, so the callback runs at most once;
    // later pushes return at closed_ and no longer wake anyone.
    ended_ = closed_ = true;
    wake_ = nullptr;
    callback = std::move(on_end_);
  }
  if (callback) callback();
}

}  // namespace qordel::http
