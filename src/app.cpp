/*
 * Builds the server around a Settings value: the constructor sets up storage, static files and
 * assets, and open_database opens and migrates the database and creates the cache and mailer that
 * depend on it. install_routes registers the health check, the page modules, the server-function
 * endpoint with its functions, upload and download of stored objects, and the change feed. handle
 * dispatches each request through the router, then static files, then the fallbacks. db(), cache()
 * and mailer() dereference members that exist only after open_database, so it must run before
 * ensure_first_admin, install_routes and serve.
 */
#include "app.hpp"

#include <iostream>

#include <spdlog/spdlog.h>

#include "core/permissions.hpp"
#include "db/entities.hpp"
#include "http/form.hpp"
#include "pages/pages.hpp"
#include "services/auth.hpp"
#include "services/invitations.hpp"
#include "web/frame.hpp"
#include "web/guard.hpp"
#include "web/page.hpp"
#include "web/realtime.hpp"

namespace qordel {

namespace {

// Resolves the running executable through /proc/self/exe and uses the "static" folder beside it.
// If the link cannot be read, it falls back to "build/static", relative to the working directory.
std::filesystem::path default_static_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path("build/static") : exe.parent_path() / "static";
}

}  // namespace

App::App(Settings settings) : settings_(std::move(settings)) {
  if (settings_.static_dir.empty()) settings_.static_dir = default_static_dir();
  // The upload limit is converted from megabytes to bytes: the default 10 becomes 10 * 1024 * 1024
  // = 10485760.
  storage_ = std::make_unique<storage::Storage>(settings_.storage_dir,
                                                settings_.upload_limit_mb * 1024 * 1024);
  static_files_ = std::make_unique<http::StaticFiles>(settings_.static_dir);
  assets_.load(settings_.static_dir);
  while (!settings_.public_url.empty() && settings_.public_url.back() == '/') settings_.public_url.pop_back();
  base_url_ = settings_.public_url.empty() ? "http://" + settings_.listen : settings_.public_url;
}

App::~App() = default;

void App::open_database(const std::vector<db::Migration>& extra_migrations) {
  db::Database::Options options;
  options.read_limit = std::chrono::seconds(settings_.read_time_limit_s);
  options.write_limit = std::chrono::seconds(settings_.write_time_limit_s);
  db_ = db::Database::open(settings_.database, options);
  // The system's own migrations run first and the extension migrations are appended after them, so
  // extension schemas can build on the system tables.
  auto migrations = app_migrations();
  migrations.insert(migrations.end(), extra_migrations.begin(), extra_migrations.end());
  db_->migrate(migrations);
  db_->start_change_relay();
  cache_ = std::make_unique<db::QueryCache>(*db_);
  mailer_ = std::make_unique<mail::Mailer>(*db_, settings_.smtp);
}

void App::ensure_first_admin() {
  // This runs only while there are no accounts at all; once any account exists, later starts do
  // nothing here.
  if (services::auth::any_account(*db_)) return;
  const std::string password = services::auth::generated_password();
  db_->write([&](db::Tx& tx) {
    services::auth::create_administrator(tx, settings_.admin_email, password);
  });
  // Shown once, on the console of whoever started the server.
  std::cout << "\n  First start: an administrator account was created.\n"
            << "    Email:    " << settings_.admin_email << "\n"
            << "    Password: " << password << "\n"
            << "  Sign in and keep this password safe; it is not shown again.\n\n"
            << std::flush;
}

void App::install_routes() {
  router_.get("/healthz", [](http::Request&) { return http::Response::json(200, {{"ok", true}}); });

  pages::install_sign_in(*this);
  pages::install_home(*this);
  pages::install_setup(*this);
  pages::install_master_items(*this);
  pages::install_catalog(*this);
  web::install_frame(*this, screens_);

  // The lookup by name happens at request time, so functions added below this route are still
  // found.
  router_.post("/functions/v1/:name", web::action(*this, [this](http::Request& req, web::Caller& caller) {
    return functions_.invoke(*this, req.param("name"), req, caller.user);
  }));
  functions_.add(
      "inviteUser",
      [](functions::Call& c) {
        // A missing "email" or "role" in the payload reaches inviteUser as an empty text.
        return services::inviteUser(c.app, c.payload.value("email", ""), c.payload.value("role", ""));
      },
      core::isAdmin);
  functions_.add(
      "mailOutbox",
      [](functions::Call& c) {
        return db::json(db::Entities(c.app.db(), "mail_outbox").list("-created_at", 50));
      },
      core::isAdmin);

  router_.post("/storage/v1/object/:bucket", web::action(*this, [this](http::Request& req, web::Caller&) {
    const auto type = req.header("Content-Type");
    // This is a prefix test: rfind from position 0 matches only at the start, so parameters such
    // as a boundary may follow.
    if (type.rfind("multipart/form-data", 0) != 0)
      throw http::HttpError(415, "Send the file as multipart/form-data");
    std::string folder, filename, data;
    bool has_file = false;
    for (auto& part : http::parse_multipart(type, req.body)) {
      // When a part name repeats, the last "folder" and the last "file" win.
      if (part.name == "folder") folder = part.data;
      if (part.name == "file") {
        has_file = true;
        filename = part.filename;
        data = std::move(part.data);
      }
    }
    // A "file" part with empty data still counts as provided; only a request with no "file" part
    // is rejected.
    if (!has_file) throw http::HttpError(400, "UploadFile: no file provided");
    auto stored = storage_->upload(req.param("bucket"), folder, filename, data);
    return http::Response::json(200, {{"file_url", stored.file_url}, {"path", stored.path}});
  }));

  router_.get("/storage/v1/object/public/:bucket/*path", [this](http::Request& req) {
    auto found = storage_->read(req.param("bucket"), req.param("path"));
    if (!found) throw http::HttpError(404, "Object not found");
    return std::move(*found);
  });

  router_.get("/realtime/v1/:table", web::signed_in(*this, [this](http::Request& req, web::Caller& caller) {
    return web::open_change_feed(*db_, req.param("table"), caller.user);
  }));
}

http::Response App::handle(http::Request& req) {
  const auto match = router_.match(req);
  // Order matters: routes first, then static files for GET and HEAD, then 405 for a known path
  // with another method. Only GET requests reach the sign-in redirect or the not-found page; any
  // other method gets a plain-text 404.
  if (match.handler) return (*match.handler)(req);
  if (req.method == "GET" || req.method == "HEAD") {
    if (auto file = static_files_->serve(req)) return std::move(*file);
  }
  if (match.path_known) return http::Response::json(405, {{"error", "Method not allowed"}});
  // An unknown address: strangers sign in first, as for any page.
  if (req.method == "GET") {
    const auto caller = web::identify(*this, req);
    if (!caller.signed_in()) return web::redirect(req, web::login_address(req));
    return web::not_found_page(*this, req, caller);
  }
  return http::Response::text(404, "Not Found");
}

int App::serve() {
  http::ServerOptions options;
  // The split is at the last colon, so the host part may itself contain colons.
  const auto colon = settings_.listen.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("--listen must be HOST:PORT");
  options.address = settings_.listen.substr(0, colon);
  // std::stoi throws on a non-numeric port, and serve's caller turns that into an error exit.
  options.port = static_cast<unsigned short>(std::stoi(settings_.listen.substr(colon + 1)));
  options.threads = settings_.threads;
  // With the default 12 MB, the body limit is 12582912 bytes.
  options.body_limit = settings_.body_limit_mb * 1024 * 1024;
  options.heartbeat = std::chrono::seconds(settings_.heartbeat_s);
  http::Server server(options, [this](http::Request& req) { return handle(req); });
  server.listen();
  // After listen, the port reported by the server replaces the configured one in base_url_, unless
  // a public URL was given.
  if (settings_.public_url.empty()) base_url_ = "http://" + options.address + ":" + std::to_string(server.port());
  spdlog::info("Qordel Inventory serving on http://{}:{}/", options.address, server.port());
  // Blocks here until the server stops.
  server.run();
  spdlog::info("stopped");
  return 0;
}

}  // namespace qordel
