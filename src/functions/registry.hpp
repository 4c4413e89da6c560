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
};

using Function = std::function<nlohmann::json(Call&)>;

class Registry {
 public:
  void add(const std::string& name, Function function);
  const Function* find(const std::string& name) const;
  // The answer to POST /functions/v1/{name}.
  http::Response invoke(App& app, const std::string& name, const http::Request& request) const;

 private:
  std::map<std::string, Function> functions_;
};

}  // namespace qordel::functions
