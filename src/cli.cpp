// The command line: `qordel [serve]`, `qordel migrate`. Every setting is a
// flag and an environment variable.
#include <CLI/CLI.hpp>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <iostream>

#include "app.hpp"
#include "services/auth.hpp"
#include "services/bootstrap.hpp"

namespace qordel {

namespace {

// An empty password means one is generated and printed once on stdout. The duplicate check runs
// inside the same write transaction as the insert; on a duplicate, the std::invalid_argument
// propagates to run_cli's handler, which logs it and returns 1.
int create_administrator(App& app, const std::string& email, std::string password) {
  const bool generated = password.empty();
  if (generated) password = services::auth::generated_password();
  app.db().write([&](db::Tx& tx) {
    if (services::auth::find_account_by_email(tx, email))
      throw std::invalid_argument("An account for " + email + " already exists");
    services::auth::create_administrator(tx, email, password);
  });
  std::cout << "Administrator " << email << " created.\n";
  if (generated) std::cout << "Password: " << password << "\n(shown once; keep it safe)\n";
  return 0;
}

}  // namespace

int run_cli(int argc, char** argv, const Extensions& extensions) {
  // Diagnostics and the access log go to stderr; stdout carries what a
  // command was asked to print.
  spdlog::set_default_logger(spdlog::stderr_color_mt("qordel"));
  Settings s;
  CLI::App cli{"Qordel Inventory: the operations server"};
  // Makes the help text show each option's current default value.
  cli.option_defaults()->always_capture_default();
  cli.add_option("--listen", s.listen, "Address to serve on, HOST:PORT")->envname("QORDEL_LISTEN");
  cli.add_option("--database", s.database, "sqlite:PATH or postgres://USER@HOST:PORT/DB")
      ->envname("QORDEL_DATABASE");
  cli.add_option("--storage", s.storage_dir, "Folder for uploaded photos")->envname("QORDEL_STORAGE");
  cli.add_option("--static", s.static_dir, "Folder of built static files (default: static/ beside the program)")
      ->envname("QORDEL_STATIC");
  cli.add_option("--threads", s.threads, "Worker threads (0: twice the cores, at least 4)")
      ->envname("QORDEL_THREADS");
  cli.add_option("--body-limit-mb", s.body_limit_mb, "Largest request body accepted")
      ->envname("QORDEL_BODY_LIMIT_MB");
  cli.add_option("--upload-limit-mb", s.upload_limit_mb, "Largest photo accepted")
      ->envname("QORDEL_UPLOAD_LIMIT_MB");
  cli.add_option("--read-time-limit", s.read_time_limit_s, "Seconds before a read fails")
      ->envname("QORDEL_READ_TIME_LIMIT")->check(CLI::PositiveNumber);
  cli.add_option("--write-time-limit", s.write_time_limit_s, "Seconds before a write fails")
      ->envname("QORDEL_WRITE_TIME_LIMIT")->check(CLI::PositiveNumber);

  cli.add_option("--heartbeat", s.heartbeat_s, "Seconds between heartbeats on an idle change feed")
      ->envname("QORDEL_HEARTBEAT")->check(CLI::PositiveNumber);

  cli.add_option("--public-url", s.public_url, "How users reach the server, for links in mail (default: the listen address)")
      ->envname("QORDEL_PUBLIC_URL");
  cli.add_option("--admin-email", s.admin_email, "E-mail of the administrator created on first start")
      ->envname("QORDEL_ADMIN_EMAIL");
  cli.add_option("--smtp-url", s.smtp.url, "smtp://HOST:PORT or smtps://HOST:PORT; empty: mail goes to the log")
      ->envname("QORDEL_SMTP_URL");
  cli.add_option("--smtp-user", s.smtp.user, "SMTP user name")->envname("QORDEL_SMTP_USER");
  // The password only from the environment: a flag would show in process lists.
  s.smtp.password = std::getenv("QORDEL_SMTP_PASSWORD") ? std::getenv("QORDEL_SMTP_PASSWORD") : "";
  cli.add_option("--mail-from", s.smtp.from, "Sender of outgoing mail")->envname("QORDEL_MAIL_FROM");
  cli.footer("QORDEL_SMTP_PASSWORD (environment only): the SMTP password.");

  auto* serve = cli.add_subcommand("serve", "Migrate the database and serve (the default)");
  auto* migrate = cli.add_subcommand("migrate", "Apply pending database migrations and exit");
  auto* seed = cli.add_subcommand("seed", "Load the branches and item catalogues of a new installation");
  auto* create_admin = cli.add_subcommand("create-admin", "Create an administrator account");
  std::string admin_email, admin_password;
  create_admin->add_option("--email", admin_email, "E-mail of the new administrator")->required();
  create_admin->add_option("--password", admin_password, "Password (default: a generated one, printed once)");
  // Accepts zero or one subcommand; with none, execution falls through to serving, the same as
  // "serve".
  cli.require_subcommand(0, 1);
  // On a parse error or a request for help, this macro returns from run_cli with CLI11's exit code
  // before any App is built.
  CLI11_PARSE(cli, argc, argv);

  try {
    App app(s);
    // Every subcommand opens the database and applies pending migrations first, so "migrate" only
    // has to report the result.
    app.open_database(extensions.migrations);
    if (*migrate) {
      auto applied = app.db().applied_migrations();
      // Reports the last entry of the applied list, or 0 on a database with none.
      spdlog::info("database is at migration {}", applied.empty() ? 0 : applied.back());
      return 0;
    }
    if (*create_admin) return create_administrator(app, admin_email, admin_password);
    if (*seed) {
      // Each progress line from the seed is printed on stdout as it happens.
      const auto result = services::runFullSeed(app.db(), [](const std::string& line) { std::cout << line << std::endl; });
      std::cout << "Created " << result.branches << " branches and " << result.items << " items." << std::endl;
      return 0;
    }
    (void)serve;
    app.ensure_first_admin();
    // The extension's setup runs before install_routes because the frame route takes the screens
    // registered through App::screen at that moment; screens added later would not be served.
    if (extensions.setup) extensions.setup(app);
    app.install_routes();
    return app.serve();
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
    return 1;
  }
}

}  // namespace qordel
