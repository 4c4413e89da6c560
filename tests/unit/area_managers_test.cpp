// Area managers of a branch from the stored list and the users assigned to it.
#include <gtest/gtest.h>

#include <filesystem>

#include "app.hpp"
#include "db/entities.hpp"
#include "services/area_managers.hpp"

using namespace qordel;

// Checks that a branch's area managers come from the stored list first and then from users
// assigned to it, with no repeats.
TEST(AreaManagers, StoredListFirstThenAssignedUsersWithoutDuplicates) {
  // The file name carries the process id so parallel runs get separate databases, and any leftover
  // from an earlier run is removed first.
  const auto path = std::filesystem::temp_directory_path() / ("qordel-am-" + std::to_string(::getpid()) + ".db");
  std::filesystem::remove(path);
  {
    // The inner scope closes the database before its files are removed below.
    auto db = db::Database::open("sqlite:" + path.string(), {});
    db->migrate(app_migrations());
    // The stored list holds an empty entry, which the expected result leaves out.
    const auto branch = db::Entities(*db, "branches").create(
        {{"name", "Olaya"}, {"code", "OLY"}, {"area_manager_emails", {"old@q.test", "", "am@q.test"}}});
    const std::string id = branch["id"];
    db::Entities(*db, "users").bulk_create(db::json::array({
        {{"email", "am@q.test"}, {"app_role", "area_manager"}, {"assigned_branch_ids", {id}}},
        {{"email", "new@q.test"}, {"app_role", "area_manager"}, {"assigned_branch_ids", {id}}},
        {{"email", "driver@q.test"}, {"app_role", "driver"}, {"assigned_branch_ids", {id}}},
        {{"email", "elsewhere@q.test"}, {"app_role", "area_manager"}, {"assigned_branch_ids", {"other"}}},
    }));
    // The expected order is: stored emails in order, skipping the empty one, then assigned area
    // managers not already listed. The driver and the manager of another branch are left out.
    EXPECT_EQ(services::fetchBranchAreaManagerEmails(*db, id),
              (std::vector<std::string>{"old@q.test", "am@q.test", "new@q.test"}));
    // An unknown branch id and an empty one both give an empty list.
    EXPECT_EQ(services::fetchBranchAreaManagerEmails(*db, "no-such-branch"), std::vector<std::string>{});
    EXPECT_EQ(services::fetchBranchAreaManagerEmails(*db, ""), std::vector<std::string>{});
    auto from_users = services::resolveAreaManagerEmailsForBranch(*db, id);
    // The result is sorted because only its contents are checked here, not its order.
    std::sort(from_users.begin(), from_users.end());
    EXPECT_EQ(from_users, (std::vector<std::string>{"am@q.test", "new@q.test"}));
  }
  // SQLite's write-ahead log and shared-memory files sit beside the database and are removed with
  // it.
  for (auto suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
}
