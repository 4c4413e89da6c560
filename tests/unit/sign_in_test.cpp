// Sign-in rules and the audit writer's failure handling.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <sstream>

#include "core/sign_in.hpp"
#include "db/database.hpp"
#include "services/audit.hpp"

using namespace qordel;

TEST(SignIn, ReturnAddress) {
  const std::string origin = "http://127.0.0.1:8080";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/orders/1", "/orders/1"},
      {"/reports?report=item_ledger&itemId=9", "/reports?report=item_ledger&itemId=9"},
      {"http://127.0.0.1:8080/stock", "/stock"},
      {"http://127.0.0.1:8080", "/"},
      {"", "/"},
      {"//evil.example", "/"},
      {"/\\evil.example", "/"},
      {"https://evil.example/x", "/"},
      {"http://127.0.0.1:8080.evil.example/x", "/"},
      {"http://127.0.0.1:8080@evil.example/x", "/"},
      {"javascript:alert(1)", "/"},
      {"stock", "/"},
      {"/a\tb", "/"},
  };
  for (const auto& [next, expected] : cases) EXPECT_EQ(core::safeReturnAddress(next, origin), expected) << next;
}

TEST(SignIn, FailureMessagesFirstMatchWins) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Invalid login credentials", "Wrong email or password."},
      {"EMAIL NOT CONFIRMED", "Confirm your email first (check your inbox)."},
      {"[auth.signInWithPassword] timed out after 15s", "Server took too long. Check your connection and try again."},
      {"Failed to fetch", "Network error \xE2\x80\x94 check your internet connection."},
      {"network timed out", "Server took too long. Check your connection and try again."},
      {"Too many failed sign-ins. Try again in 2 minutes.", "Too many failed sign-ins. Try again in 2 minutes."},
      {"", "Sign-in failed"},
  };
  for (const auto& [failure, message] : cases) EXPECT_EQ(core::signInFailureMessage(failure), message) << failure;
  EXPECT_EQ(core::trimmedEmail("  Ali@Qordel.SA \t"), "Ali@Qordel.SA");
  EXPECT_EQ(core::trimmedEmail("   "), "");
}

TEST(Audit, AFailedWriteIsLoggedAndNeverThrown) {
  const auto path = std::filesystem::temp_directory_path() / ("qordel-audit-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  auto db = db::Database::open("sqlite:" + path.string(), {});  // no audit_log table: every write fails
  std::ostringstream captured;
  auto previous = spdlog::default_logger();
  spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(captured)));
  EXPECT_NO_THROW(services::logAudit(*db, nullptr, {{"module", "Orders"}, {"action", "submit"}}));
  spdlog::set_default_logger(previous);
  EXPECT_NE(captured.str().find("Audit log failed:"), std::string::npos) << captured.str();
  db.reset();
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}
