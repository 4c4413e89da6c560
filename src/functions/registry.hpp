// Server functions: `POST /functions/v1/{name}`, JSON in and JSON out.
// Later features register their functions here. A function reports its own
// business failures inside its reply ({"ok": false, "error": ...}); only a
// transport or server failure is a non-2xx answer with {"error": ...}.
#pragma once

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "http/message.hpp"

namespace qordel {
class App;
}

namespace qordel::functions {

struct Call {
  App& app;
  const http::Request& request;
  const nlohmann::json& payload;
  const nlohmann::json& user;  // the caller's profile
};

using Function = std::function<nlohmann::json(Call&)>;
// Who may call a function, asked of the caller's profile; none: every
// registered user.
using Access = std::function<bool(const nlohmann::json& user)>;

class Registry {
 public:
  void add(const std::string& name, Function function, Access access = nullptr);
  // The answer to POST /functions/v1/{name} for a signed-in, registered caller.
  http::Response invoke(App& app, const std::string& name, const http::Request& request,
                        const nlohmann::json& user) const;

 private:
  struct Entry {
    Function function;
    Access access;
  };
  std::map<std::string, Entry> functions_;
};

}  // namespace qordel::functions
