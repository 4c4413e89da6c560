// The frame around every page: the route table served with its gates and
// layout, the not-found page, and the page-level error panel.
#pragma once

#include <map>
#include <string>

#include "web/guard.hpp"

namespace qordel::web {

// Registers every route of the route table. `screens` holds the pages
// built so far by path; the others answer with the not-found page (after
// their gate), so nothing pretends to work.
void install_frame(App& app, const std::map<std::string, PageHandler>& screens);

http::Response not_found_page(App& app, const http::Request& req, const Caller& caller);

}  // namespace qordel::web
