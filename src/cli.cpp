// The command line: `qordel [serve]`, `qordel migrate`. Every setting is a
// flag and an environment variable.
#include <CLI/CLI.hpp>
#include <spdlog/spdlog.h>

#include "app.hpp"

namespace qordel {

int run_cli(int argc, char** argv, const Extensions& extensions) {
  Settings s;
  CLI::App cli{"Qordel Inventory: the operations server"};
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

  auto* serve = cli.add_subcommand("serve", "Migrate the database and serve (the default)");
  auto* migrate = cli.add_subcommand("migrate", "Apply pending database migrations and exit");
  cli.require_subcommand(0, 1);
  CLI11_PARSE(cli, argc, argv);

  try {
    App app(s);
    app.open_database(extensions.migrations);
    if (*migrate) {
      auto applied = app.db().applied_migrations();
      spdlog::info("database is at migration {}", applied.empty() ? 0 : applied.back());
      return 0;
    }
    (void)serve;
    app.install_routes();
    if (extensions.setup) extensions.setup(app);
    return app.serve();
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
    return 1;
  }
}

}  // namespace qordel
