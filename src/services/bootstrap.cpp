/*
 * Seeds branches and items from seed files built into the program. Each seed file is parsed as
 * JSON and handed to core together with rows already stored, and core returns only the rows still
 * to create. runFullSeed does branches before items. Each step reports through an optional
 * progress callback, checked for null before every call, and item rows from two catalogues are
 * inserted in chunks of kSeedChunk.
 */
#include "services/bootstrap.hpp"

#include "core/seed.hpp"
#include "db/entities.hpp"
#include "services/seed_data.hpp"

namespace qordel::services {

// Looks the name up among the embedded files and parses its text. An unknown name throws rather
// than seeding nothing.
db::json seedRows(const std::string& name) {
  const auto& files = embedded_seed_files();
  auto it = files.find(name);
  if (it == files.end()) throw std::runtime_error("no seed data " + name);
  return db::json::parse(it->second);
}

// Each flag asks for at most one row, newest first; any stored row makes it true.
SeedStatus checkSeedStatus(db::Database& db) {
  return {!db::Entities(db, "branches").list("-created_date", 1).empty(),
          !db::Entities(db, "items").list("-created_date", 1).empty()};
}

long seedBranches(db::Database& db, const SeedProgress& progress) {
  if (progress) progress("Checking branches...");
  // The comparison sees at most the 500 newest stored branches.
  const db::json existing = db::Entities(db, "branches").list("-created_date", 500);
  const db::json rows = core::branchesToSeed(seedRows("branches"), existing);
  if (!rows.empty()) db::Entities(db, "branches").bulk_create(rows);
  if (progress) progress("Created " + std::to_string(rows.size()) + " branches");
  return static_cast<long>(rows.size());
}

long seedItems(db::Database& db, const SeedProgress& progress) {
  if (progress) progress("Checking items...");
  // Both catalogues are compared against one snapshot of up to 2000 items, read once before any
  // insert.
  const db::json existing = db::Entities(db, "items").list("-created_date", 2000);
  db::json rows = core::itemsToSeed(seedRows("store_items"), "Store", existing);
  for (auto& row : core::itemsToSeed(seedRows("ck_items"), "Central Kitchen", existing)) rows.push_back(row);
  long created = 0;
  // With 120 rows the chunks cover 0–50, 50–100 and 100–120, so progress reports 50, 100 and then
  // 120 of 120.
  for (size_t start = 0; start < rows.size(); start += kSeedChunk) {
    const size_t end = std::min(rows.size(), start + kSeedChunk);
    db::Entities(db, "items").bulk_create(db::json(std::vector<db::json>(rows.begin() + start, rows.begin() + end)));
    created += static_cast<long>(end - start);
    if (progress) progress("Created " + std::to_string(created) + " of " + std::to_string(rows.size()) + " items");
  }
  // The loop never runs for an empty list, so this still gives the caller a closing progress line.
  if (rows.empty() && progress) progress("Created 0 items");
  return created;
}

SeedResult runFullSeed(db::Database& db, const SeedProgress& progress) {
  SeedResult result;
  result.branches = seedBranches(db, progress);
  result.items = seedItems(db, progress);
  return result;
}

}  // namespace qordel::services
