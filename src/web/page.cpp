/*
 * Renders full HTML documents and redirects, and moves short notices between requests. redirect
 * and carry store notices in a short-lived cookie. render_document reads and clears that cookie on
 * the next page, merges it with the page's own notices and fills the document template. raise
 * sends a notice to an htmx client in a response header.
 */
#include "web/page.hpp"

#include "app.hpp"
#include "http/cookies.hpp"
#include "http/form.hpp"
#include "core/identity.hpp"
#include "core/permissions.hpp"
#include "core/saudi_time.hpp"
#include "web/navigation.hpp"
#include "web/templates.hpp"
#include "web/ui.hpp"

namespace qordel::web {

namespace {

constexpr const char* kNoticeCookie = "qordel_notice";

json layout_data(const http::Request& req, const Caller& caller) {
  const json& user = caller.user;
  const std::string full_name = user.is_object() && user["full_name"].is_string() ? user["full_name"].get<std::string>() : "";
  // The avatar letter falls back from the full name to the email, then to "U".
  std::string initial = firstLetter(full_name);
  if (initial.empty()) initial = firstLetter(caller.email);
  if (initial.empty()) initial = "U";
  // The header clock shows the current time through core::formatSaudi, with the date option off.
  return {{"groups", sideNavigation(user, req.path)},
          {"palette", paletteEntries()},
          {"clock", core::formatSaudi(db::json(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::system_clock::now().time_since_epoch())
                                                   .count()),
                                      {.date = false})},
          {"user", {{"initial", initial},
                    {"name", full_name.empty() ? caller.email : full_name},
                    {"role_label", core::roleLabel(core::getAppRole(user).value_or(""))}}}};
}

}  // namespace

json Notice::to_json() const {
  return {{"kind", kind}, {"title", title}, {"description", description}, {"id", id}};
}

Notice Notice::from_json(const json& j) {
  return {j.value("kind", "info"), j.value("title", ""), j.value("description", ""), j.value("id", "")};
}

http::Response render_document(App& app, const http::Request& req, const Caller& caller, Document doc) {
  http::Response res;
  std::vector<Notice> notices;
  if (auto carried = http::cookie(req, kNoticeCookie); !carried.empty()) {
    // Parsing runs without exceptions, so a damaged cookie yields a discarded value that fails the
    // array test and shows no notices, rather than breaking the page.
    const auto parsed = json::parse(http::url_decode(carried, false).value_or(""), nullptr, false);
    if (parsed.is_array())
      for (const auto& n : parsed) notices.push_back(Notice::from_json(n));
    // The cookie is cleared whenever it is present, so carried notices show on one page only.
    res.add("Set-Cookie", http::set_cookie(kNoticeCookie, "", {.max_age = 0}));
  }
  notices.insert(notices.end(), doc.notices.begin(), doc.notices.end());
  json notice_data = json::array();
  for (const auto& n : notices) notice_data.push_back(n.to_json());

  json data = {{"title", doc.title},
               {"body", std::move(doc.body)},
               {"bare", doc.bare},
               {"csrf", caller.csrf_token},
               {"assets", app.assets().for_pages()},
               {"notices", notice_data}};
  // Bare documents get no navigation, palette, clock or user block.
  if (!doc.bare) data["layout"] = layout_data(req, caller);
  res.status = doc.status;
  res.body = render("layout/document", data);
  if (!doc.bulk.empty()) {
    // The bulk text is spliced in after rendering, at the first mark only; without a mark it is
    // dropped.
    if (const auto at = res.body.find(kBulkMark); at != std::string::npos) res.body.replace(at, kBulkMark.size(), doc.bulk);
  }
  res.set("Content-Type", "text/html; charset=utf-8");
  res.set("Cache-Control", "no-store");
  return res;
}

http::Response redirect(const http::Request& req, const std::string& location,
                        const std::vector<Notice>& notices) {
  http::Response res;
  // For htmx requests a 3xx would be followed inside the fetch, so a 200 with HX-Redirect makes
  // the client navigate instead; other requests get a 303, which browsers follow with GET.
  if (!req.header("HX-Request").empty()) {
    res.status = 200;
    res.set("HX-Redirect", location);
  } else {
    res = http::Response::redirect(location, 303);
  }
  carry(res, notices);
  return res;
}

void carry(http::Response& res, const std::vector<Notice>& notices) {
  if (notices.empty()) return;
  json list = json::array();
  for (const auto& n : notices) list.push_back(n.to_json());
  // Sixty seconds leaves time for the redirect to be followed; render_document clears the cookie
  // on arrival.
  res.add("Set-Cookie", http::set_cookie(kNoticeCookie, http::url_encode(list.dump()), {.max_age = 60}));
}

void raise(http::Response& response, const Notice& notice) {
  // Header values travel as Latin-1: keep the JSON ASCII-only (\u escapes).
  response.set("HX-Trigger", json{{"qordel:notice", notice.to_json()}}.dump(-1, ' ', true));
}

}  // namespace qordel::web
