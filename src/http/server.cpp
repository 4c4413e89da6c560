/*
 * Serves HTTP/1.1 over Boost.Beast. accept() gives each socket its own strand and a Session, which
 * loops read, handle, send: it turns Beast messages into Request and Response and calls the one
 * handler given to Server. A 200 answer that carries an EventStream turns the connection into a
 * Server-Sent Events stream, drained by flush() and fed by heartbeats. Every session shares
 * Server::Impl. Its mutex-guarded map lets begin_shutdown() reach live sessions without owning
 * them, and its stopping flag makes sessions close rather than read again.
 */
#include "http/server.hpp"

#include "http/compression.hpp"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <spdlog/spdlog.h>

#include "http/event_stream.hpp"
#include "http/form.hpp"

namespace qordel::http {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using error_code = boost::system::error_code;

const HeaderList& security_headers() {
  // A function-local static is built once, even when several threads reach this first.
  static const HeaderList headers = {
      {"Content-Security-Policy",
       "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; "
       "font-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; "
       "object-src 'none'; base-uri 'self'; form-action 'self'; frame-ancestors 'none'"},
      {"X-Content-Type-Options", "nosniff"},
      {"X-Frame-Options", "DENY"},
      {"Referrer-Policy", "strict-origin-when-cross-origin"},
  };
  return headers;
}

namespace {
constexpr size_t kHeaderLimit = 16 * 1024;
class Session;
}  // namespace

// Held through shared_ptr by Server, by every Session and by pending handlers, so it lives until
// the last of them lets go.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  ServerOptions options;
  std::function<Response(Request&)> handler;
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};
  net::signal_set signals{ioc, SIGINT, SIGTERM};
  // Set once by begin_shutdown() and read from every session's strand, hence atomic.
  std::atomic<bool> stopping{false};
  std::optional<net::steady_timer> grace_timer;

  std::mutex sessions_mutex;
  // Keyed by raw pointer with weak values, so shutdown can find sessions without keeping them
  // alive. Each Session adds itself in start() and removes itself in its destructor.
  std::unordered_map<Session*, std::weak_ptr<Session>> sessions;

  void accept();
  void begin_shutdown();
  // The last connection is gone: no need to wait out the grace period.
  void all_sessions_done() {
    // Cancelling makes the grace wait end with an error, so it never calls ioc.stop(). run() then
    // returns as soon as the io_context has no work left.
    net::post(ioc, [self = shared_from_this()] {
      if (self->grace_timer) self->grace_timer->cancel();
    });
  }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<Server::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)), heartbeat_(stream_.get_executor()) {}

  // Runs when the last handler holding the session drops it. That happens after close(), because
  // closing the socket aborts its pending operations.
  ~Session() {
    std::lock_guard lock(server_->sessions_mutex);
    server_->sessions.erase(this);
    if (server_->stopping && server_->sessions.empty()) server_->all_sessions_done();
  }

  void start() {
    {
      std::lock_guard lock(server_->sessions_mutex);
      server_->sessions[this] = weak_from_this();
    }
    // Reading begins on the session's strand, so it never overlaps this connection's other
    // handlers.
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->read(); });
  }

  // Called on the session's strand when the server stops.
  void shutdown() {
    // A busy session is left to finish its answer. handle() then turns keep-alive off, and the
    // write's completion closes the connection.
    if (events_) {
      events_->close();
    } else if (!busy_) {
      close();
    }
  }

  net::any_io_executor executor() { return stream_.get_executor(); }

 private:
  void read() {
    if (server_->stopping) return close();
    // busy_ stays false while the session waits for a request and true from a received request
    // until its answer is written.
    busy_ = false;
    // A request_parser parses only one message, so each request gets a fresh one, with the limits
    // set again.
    parser_.emplace();
    parser_->body_limit(server_->options.body_limit);
    parser_->header_limit(kHeaderLimit);
    // The deadline covers the whole read. When it expires, the read fails and on_read() closes the
    // connection.
    stream_.expires_after(server_->options.idle_timeout);
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Session::on_read, shared_from_this()));
  }

  void on_read(error_code ec, size_t) {
    if (ec) {
      if (ec == bhttp::error::body_limit) return refuse(413, "Request body too large");
      if (ec == bhttp::error::header_limit) return refuse(431, "Request headers too large");
      // Other Beast parse errors get a 400. End of stream, a partial message, a timeout or a
      // socket error just close.
      if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
          ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message)
        return refuse(400, "Malformed HTTP request");
      return close();
    }
    busy_ = true;
    handle(parser_->release());
  }

  // Answers a request that could not be read, then closes the connection.
  void refuse(int status, const std::string& message) {
    busy_ = true;
    Response r = Response::json(status, {{"error", message}});
    spdlog::info("- - {} 0.0ms ({})", status, message);
    // 11 means HTTP/1.1. With keep_alive false, the connection closes once the refusal is written.
    send(std::move(r), 11, false, false);
  }

  void handle(bhttp::request<bhttp::string_body> req) {
    const auto started = std::chrono::steady_clock::now();
    Request request;
    request.method = std::string(req.method_string());
    request.target = std::string(req.target());
    // Only the first "?" splits the target: "/a?x=1?y" gives query_string "x=1?y".
    const auto q = request.target.find('?');
    const std::string raw_path = request.target.substr(0, q);
    if (q != std::string::npos) request.query_string = request.target.substr(q + 1);
    for (const auto& field : req) request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    request.body = std::move(req.body());
    error_code ep_ec;
    // The error_code overload does not throw. If the peer is already gone, remote_address stays
    // empty.
    const auto ep = stream_.socket().remote_endpoint(ep_ec);
    if (!ep_ec) request.remote_address = ep.address().to_string();

    Response response;
    auto decoded = url_decode(raw_path, false);
    // Bad percent-escapes, invalid UTF-8, or a path that does not start with "/" get a 400 before
    // any handler runs.
    if (!decoded || !valid_utf8(*decoded) || decoded->empty() || decoded->front() != '/') {
      response = Response::json(400, {{"error", "Malformed request path"}});
    } else {
      request.path = std::move(*decoded);
      try {
        response = server_->handler(request);
      } catch (const HttpError& e) {
        response = e.as_json ? Response::json(e.status, {{"error", e.what()}})
                             : Response::text(e.status, e.what());
      } catch (const std::exception& e) {
        // The log keeps the exception text, but the client gets only the generic message.
        spdlog::error("[http] {} {} failed: {}", request.method, raw_path, e.what());
        response = Response::json(500, {{"error", "Internal server error"}});
      }
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    spdlog::info("{} {} {} {:.1f}ms", request.method, raw_path, response.status, ms);

    // A stream attached to any other status is ignored, and the answer goes out as a normal
    // response.
    if (response.stream && response.status == 200) return start_events(std::move(response));
    compress_response(request, response);
    // During shutdown keep-alive is turned off, so the connection closes after this answer.
    const bool keep = req.keep_alive() && !server_->stopping;
    send(std::move(response), req.version(), keep, req.method() == bhttp::verb::head);
  }

  void send(Response r, unsigned version, bool keep_alive, bool head) {
    auto res = std::make_shared<bhttp::response<bhttp::string_body>>(
        static_cast<bhttp::status>(r.status), version);
    for (const auto& [k, v] : security_headers()) res->set(k, v);
    // insert() adds rather than replaces, so a handler's header with the same name as a security
    // header is sent alongside it.
    for (const auto& [k, v] : r.headers) res->insert(k, v);
    res->keep_alive(keep_alive);
    res->body() = std::move(r.body);
    // Content-Length is set from the full body before HEAD clears it, so a HEAD answer reports the
    // GET length.
    res->prepare_payload();
    if (head) res->body().clear();
    // res is captured in the handler, so the message outlives the asynchronous write.
    bhttp::async_write(stream_, *res,
                       [self = shared_from_this(), res, keep_alive](error_code ec, size_t) {
                         if (ec || !keep_alive) return self->close();
                         self->read();
                       });
  }

  void start_events(Response r) {
    events_ = r.stream;
    // The status line and headers are written by hand, with no Content-Length, because event
    // chunks follow raw for as long as the stream lasts.
    std::string head = "HTTP/1.1 200 OK\r\n";
    Response headers = std::move(r);
    headers.set("Content-Type", "text/event-stream; charset=utf-8");
    headers.set("Cache-Control", "no-cache");
    headers.set("X-Accel-Buffering", "no");
    for (const auto& [k, v] : security_headers()) head += k + ": " + v + "\r\n";
    for (const auto& [k, v] : headers.headers) head += k + ": " + v + "\r\n";
    head += "\r\n";
    out_.push_back(std::move(head));
    // This asks the client to wait 3000 ms before reconnecting after a drop.
    out_.push_back("retry: 3000\n\n");
    // The idle timeout would end a long-lived stream, so it is turned off here.
    stream_.expires_never();
    auto weak = weak_from_this();
    auto exec = stream_.get_executor();
    // The callback may run on any thread. It posts flush() onto this session's strand, and the
    // weak pointer makes it a no-op once the session is gone.
    events_->attach([weak, exec] {
      net::post(exec, [weak] {
        if (auto self = weak.lock()) self->flush();
      });
    });
    watch_disconnect();
    schedule_heartbeat();
    flush();
  }

  // Any completion, with data or with an error such as the cancel from close(), ends the
  // connection.
  void watch_disconnect() {
    // Clients send nothing on an event stream; a read completing means they left.
    stream_.socket().async_read_some(net::buffer(probe_),
                                     [self = shared_from_this()](error_code, size_t) { self->close(); });
  }

  void schedule_heartbeat() {
    heartbeat_.expires_after(server_->options.heartbeat);
    heartbeat_.async_wait([self = shared_from_this()](error_code ec) {
      // The loop stops when close() cancels the timer or the session has already closed.
      if (ec || !self->events_ || self->closed_) return;
      self->events_->comment("heartbeat");
      self->schedule_heartbeat();
    });
  }

  void flush() {
    // writing_ keeps a single async_write in flight on the socket. The write's handler calls
    // flush() again to send the next chunk.
    if (closed_ || writing_) return;
    for (auto& chunk : events_->take()) out_.push_back(std::move(chunk));
    if (out_.empty()) {
      // A closed stream ends the connection only after every queued chunk has been written.
      if (events_->closed()) close();
      return;
    }
    writing_ = true;
    net::async_write(stream_.socket(), net::buffer(out_.front()),
                     [self = shared_from_this()](error_code ec, size_t) {
                       self->writing_ = false;
                       if (ec) return self->close();
                       // The chunk is popped only after its write completes, because the buffer
                       // points into it until then.
                       self->out_.pop_front();
                       self->flush();
                     });
  }

  void close() {
    // closed_ makes repeated calls harmless. The read, write, heartbeat and shutdown paths can all
    // reach close().
    if (closed_) return;
    closed_ = true;
    heartbeat_.cancel();
    if (events_) events_->ended();
    error_code ec;
    // The error_code overloads keep an already-broken socket from throwing here.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.socket().close(ec);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::shared_ptr<Server::Impl> server_;
  net::steady_timer heartbeat_;
  std::shared_ptr<EventStream> events_;
  std::deque<std::string> out_;
  std::array<char, 64> probe_{};
  bool busy_ = false;
  bool writing_ = false;
  bool closed_ = false;
};

}  // namespace

void Server::Impl::accept() {
  // Each accepted socket gets a new strand, so one connection's handlers never run at the same
  // time, even with several worker threads.
  acceptor.async_accept(net::make_strand(ioc), [self = shared_from_this()](error_code ec, tcp::socket socket) {
    // Closing the acceptor completes this wait. With stopping set, accepting is not re-armed.
    if (self->stopping) return;
    if (!ec) std::make_shared<Session>(std::move(socket), self)->start();
    // A failed accept skips that connection but keeps listening.
    self->accept();
  });
}

void Server::Impl::begin_shutdown() {
  // exchange() lets only the first caller proceed, whether a signal or stop() triggered it.
  if (stopping.exchange(true)) return;
  spdlog::info("[http] shutting down: finishing requests in flight");
  error_code ec;
  acceptor.close(ec);
  // The pending signal wait would otherwise keep the io_context from running out of work.
  signals.cancel(ec);
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessions_mutex);
    for (auto& [_, weak] : sessions)
      if (auto s = weak.lock()) live.push_back(std::move(s));
  }
  // shutdown() runs on each session's own strand, so it never races that session's handlers.
  for (auto& s : live) net::post(s->executor(), [s] { s->shutdown(); });
  // With no connections, nothing is left to wait for, and run() returns once the queued work
  // drains.
  if (live.empty()) return;
  grace_timer.emplace(ioc);
  grace_timer->expires_after(options.shutdown_grace);
  // If connections still linger after shutdown_grace, stopping the io_context ends run() without
  // them.
  grace_timer->async_wait([this](error_code e) {
    if (!e) ioc.stop();
  });
}

Server::Server(ServerOptions options, std::function<Response(Request&)> handler)
    : impl_(std::make_shared<Impl>()) {
  impl_->options = std::move(options);
  impl_->handler = std::move(handler);
}

Server::~Server() = default;

void Server::listen() {
  auto& a = impl_->acceptor;
  const tcp::endpoint endpoint(net::ip::make_address(impl_->options.address), impl_->options.port);
  a.open(endpoint.protocol());
  // reuse_address lets a restarted server bind its port while old connections are still in
  // TIME_WAIT.
  a.set_option(net::socket_base::reuse_address(true));
  a.bind(endpoint);
  a.listen(net::socket_base::max_listen_connections);
}

// Reports the bound port, which matters when port 0 let the system choose one.
unsigned short Server::port() const { return impl_->acceptor.local_endpoint().port(); }

void Server::run() {
  // If listen() was not called beforehand, a busy port makes run() throw here.
  if (!impl_->acceptor.is_open()) listen();
  impl_->signals.async_wait([impl = impl_.get()](error_code ec, int) {
    if (!ec) impl->begin_shutdown();
  });
  impl_->accept();
  unsigned n = impl_->options.threads;
  // Zero means automatic: 8 hardware threads give 16, and a count reported as 0 still gives 4.
  if (n == 0) n = std::max(4u, 2 * std::max(1u, std::thread::hardware_concurrency()));
  std::vector<std::thread> workers;
  // The calling thread is the n-th worker, so n - 1 extra threads start.
  for (unsigned i = 1; i < n; ++i) workers.emplace_back([this] { impl_->ioc.run(); });
  impl_->ioc.run();
  for (auto& t : workers) t.join();
  // Once every connection is done, the grace timer is the last work left.
}

void Server::stop() {
  // Posting runs begin_shutdown() on an io_context thread, and the captured shared_ptr keeps Impl
  // alive until then.
  net::post(impl_->ioc, [impl = impl_] { impl->begin_shutdown(); });
}

}  // namespace qordel::http
