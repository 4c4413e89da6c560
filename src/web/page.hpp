// Whole pages: the HTML document around a page's body, transient notices
// (raised now, or carried across a redirect in a one-shot cookie) and
// redirects that work for plain and htmx requests alike.
#pragma once

#include <string>
#include <vector>

#include "http/message.hpp"
#include "web/session.hpp"

namespace qordel::web {

struct Notice {
  std::string kind;  // "success", "error", "info" or "progress"
  std::string title;
  std::string description;
  std::string id;  // a later notice with the same id replaces this one
  json to_json() const;
  static Notice from_json(const json& j);
};

struct Document {
  std::string title;
  std::string body;  // HTML the server built
  int status = 200;
  std::vector<Notice> notices;
  bool bare = false;  // outside the layout (sign-in, not-found ...)
  // Large HTML the server built (thousands of table rows), put in at the
  // "<!--bulk-->" mark of the body after rendering, so the template engine
  // never copies it.
  std::string bulk;
};

inline constexpr std::string_view kBulkMark = "<!--bulk-->";

// Renders the document; notices left by a redirect are shown and cleared.
http::Response render_document(App& app, const http::Request& req, const Caller& caller, Document doc);

// See-other to `location`, carrying `notice` to the next page.
http::Response redirect(const http::Request& req, const std::string& location,
                        const std::vector<Notice>& notices = {});

// Carries `notices` to the next page this browser renders.
void carry(http::Response& response, const std::vector<Notice>& notices);

// The notice on an htmx answer (HX-Trigger), for fragments that don't
// reload the page.
void raise(http::Response& response, const Notice& notice);

}  // namespace qordel::web
