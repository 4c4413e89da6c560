/*
 * Keeps server functions by name with an optional access check, and turns one call into an HTTP
 * answer. invoke answers 404 for an unknown name, 403 when the check refuses the caller's profile
 * and 400 for a payload that is not a JSON object, then runs the function and sends its JSON with
 * 200. Exceptions thrown by the function become 400, the DbError's status, or a generic 500,
 * except HttpError, which propagates.
 */
#include "functions/registry.hpp"

#include <spdlog/spdlog.h>

#include "db/connection.hpp"
#include "http/form.hpp"

namespace qordel::functions {

void Registry::add(const std::string& name, Function function, Access access) {
  // Adding a name again replaces the earlier function and access check.
  functions_[name] = {std::move(function), std::move(access)};
}

http::Response Registry::invoke(App& app, const std::string& name, const http::Request& request,
                                const nlohmann::json& user) const {
  auto entry = functions_.find(name);
  if (entry == functions_.end()) return http::Response::json(404, {{"error", "Function not found: " + name}});
  // An empty access check admits every caller.
  if (entry->second.access && !entry->second.access(user))
    return http::Response::json(403, {{"error", "Your role may not use " + name}});
  const Function* f = &entry->second.function;
  // An empty body becomes {}; invalid JSON throws HttpError 400 out of invoke.
  const auto payload = http::parse_json_body(request);
  if (!payload.is_object()) return http::Response::json(400, {{"error", "The payload must be a JSON object"}});
  try {
    Call call{app, request, payload, user};
    return http::Response::json(200, (*f)(call));
  } catch (const http::HttpError&) {
    // Propagated so the caller's HTTP handling produces that error's own status.
    throw;
  } catch (const std::invalid_argument& e) {
    return http::Response::json(400, {{"error", e.what()}});
  } catch (const db::DbError& e) {
    spdlog::error("[functions.{}] {}", name, e.what());
    // A status outside 400–599 becomes 500; translate's 409, 400 and 503 pass through.
    return http::Response::json(e.status >= 400 && e.status < 600 ? e.status : 500,
                                {{"error", e.what()}, {"code", e.code}, {"details", e.details}, {"hint", e.hint}});
  } catch (const std::exception& e) {
    // The detail stays in the log; callers learn only that it failed.
    spdlog::error("[functions.{}] {}", name, e.what());
    return http::Response::json(500, {{"error", "Internal server error in " + name}});
  }
}

}  // namespace qordel::functions
