// Loading a new installation's branches and item catalogues in one step.
// Safe to run again: what exists is skipped, and a run that failed part way
// is completed by the next one.
#pragma once

#include <functional>
#include <string>

#include "db/database.hpp"

namespace qordel::services {

struct SeedStatus {
  bool hasBranches = false;
  bool hasItems = false;
};
SeedStatus checkSeedStatus(db::Database& db);

using SeedProgress = std::function<void(const std::string& line)>;

long seedBranches(db::Database& db, const SeedProgress& progress = nullptr);
// Created in inserts of at most 50 rows, store items first.
long seedItems(db::Database& db, const SeedProgress& progress = nullptr);

struct SeedResult {
  long branches = 0;
  long items = 0;
};
SeedResult runFullSeed(db::Database& db, const SeedProgress& progress = nullptr);

inline constexpr size_t kSeedChunk = 50;

}  // namespace qordel::services
