// The running system: settings, database, caches, storage, server functions
// and the routes that tie them to HTTP.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/database.hpp"
#include "db/query_cache.hpp"
#include "functions/registry.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "http/static_files.hpp"
#include "mail/mailer.hpp"
#include "storage/uploads.hpp"
#include "web/guard.hpp"
#include "web/templates.hpp"

namespace qordel {

struct Settings {
  std::string listen = "127.0.0.1:8080";
  std::string database = "sqlite:./data/qordel.db";
  std::filesystem::path storage_dir = "./data/storage";
  std::filesystem::path static_dir;  // empty: "static" beside the executable
  unsigned threads = 0;
  std::size_t body_limit_mb = 12;
  std::size_t upload_limit_mb = 10;
  int read_time_limit_s = 30;
  int write_time_limit_s = 25;
  int heartbeat_s = 15;  // between events on an idle change feed
  std::string public_url;  // how users reach us, for links in mail; empty: the listen address
  std::string admin_email = "admin@qordel.local";  // the administrator made on first start
  mail::SmtpSettings smtp;
};

// The migrations of the system, in order; embedded from migrations/*.sql.
const std::vector<db::Migration>& app_migrations();

class App {
 public:
  explicit App(Settings settings);
  ~App();

  // Opens the database and brings its schema up to date.
  void open_database(const std::vector<db::Migration>& extra_migrations = {});
  // Registers every route; call after open_database and after any
  // extension has added its screens.
  void install_routes();
  http::Response handle(http::Request& req);
  // Creates the first administrator when there is no account at all and
  // prints its e-mail and one-time password.
  void ensure_first_admin();
  // Serves until SIGINT/SIGTERM; returns the exit code.
  int serve();

  const Settings& settings() const { return settings_; }
  db::Database& db() { return *db_; }
  db::QueryCache& cache() { return *cache_; }
  storage::Storage& storage() { return *storage_; }
  functions::Registry& functions() { return functions_; }
  http::Router& router() { return router_; }
  // Page modules register their screen for a path of the route table.
  void screen(const std::string& path, web::PageHandler handler) { screens_[path] = std::move(handler); }
  mail::Mailer& mailer() { return *mailer_; }
  const web::Assets& assets() const { return assets_; }
  // The address users reach us at, without a trailing "/".
  const std::string& base_url() const { return base_url_; }

 private:
  Settings settings_;
  std::unique_ptr<db::Database> db_;
  std::unique_ptr<db::QueryCache> cache_;
  std::unique_ptr<storage::Storage> storage_;
  std::unique_ptr<http::StaticFiles> static_files_;
  std::unique_ptr<mail::Mailer> mailer_;
  web::Assets assets_;
  std::string base_url_;
  functions::Registry functions_;
  http::Router router_;
  std::map<std::string, web::PageHandler> screens_;
};

// Extension points for programs built on the same server (the integration
// test server adds its fixtures this way).
struct Extensions {
  std::vector<db::Migration> migrations;
  std::function<void(App&)> setup;
};

// `qordel serve | migrate | ...`: parses the command line and runs it.
int run_cli(int argc, char** argv, const Extensions& extensions = {});

}  // namespace qordel
