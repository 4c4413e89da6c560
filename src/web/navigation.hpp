// The frame's tables: every route with its page key and layout, the side
// navigation entries and groups, and the page palette.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::web {

struct RouteEntry {
  std::string_view path;
  std::string_view page_key;  // empty: no page gate
  bool layout;
};
extern const std::array<RouteEntry, 49> ROUTES;

struct NavEntry {
  std::string_view key;
  std::string_view label;
  std::string_view path;
  std::string_view icon;  // Bootstrap Icons name
  std::string_view group;
};
extern const std::array<NavEntry, 35> NAV_ENTRIES;

struct NavGroup {
  std::string_view key;
  std::string_view heading;  // empty: none
};
extern const std::array<NavGroup, 9> NAV_GROUPS;

struct PaletteEntry {
  std::string_view label;
  std::string_view path;
  std::string_view words;
};
extern const std::array<PaletteEntry, 27> PALETTE_ENTRIES;

const NavEntry* navEntry(std::string_view key);

// Dashboard is active only on exactly "/"; every other entry also for the
// addresses below its path.
bool isActiveEntry(std::string_view entry_path, std::string_view current_path);

// The side navigation of a user for the current path: groups in their
// order, each with its entries in the role's order; empty groups left out.
nlohmann::json sideNavigation(const nlohmann::json& user, std::string_view current_path);

nlohmann::json paletteEntries();

}  // namespace qordel::web
