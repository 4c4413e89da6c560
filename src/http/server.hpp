// The HTTP server: keep-alive connections on a pool of worker threads,
// request size limits, Server-Sent Events without a thread per stream,
// graceful shutdown on SIGINT/SIGTERM and one access-log line per request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "http/message.hpp"

namespace qordel::http {

struct ServerOptions {
  std::string address = "127.0.0.1";
  unsigned short port = 8080;
  unsigned threads = 0;  // 0: twice the cores, at least 4
  size_t body_limit = 12 * 1024 * 1024;
  std::chrono::seconds idle_timeout{60};
  std::chrono::seconds shutdown_grace{10};
  std::chrono::seconds heartbeat{15};
};

// Headers every answer carries, whatever produced it.
const HeaderList& security_headers();

class Server {
 public:
  Server(ServerOptions options, std::function<Response(Request&)> handler);
  ~Server();
  // Binds now, so a busy port fails here rather than in run().
  void listen();
  unsigned short port() const;
  // Serves until SIGINT/SIGTERM or stop(); in-flight requests finish.
  void run();
  void stop();

  struct Impl;  // public so the connection code can reach it

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace qordel::http
