// The numbers behind the catalogue overview, counted by the database.
#pragma once

#include "core/catalog.hpp"
#include "db/database.hpp"

namespace qordel::services {

core::OverviewCounts countCatalog(db::Database& db);

}  // namespace qordel::services
