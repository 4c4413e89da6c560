// Inviting a person: a one-time sign-in link sent by mail. Opening it
// creates the account (and its `users` row when new) and lets the person
// choose a password.
#pragma once

#include <string>

#include "db/database.hpp"

namespace qordel {
class App;
}

namespace qordel::services {

// Trims and lower-cases the e-mail ("Email is required" when empty). The
// role is not applied here: the users page sets it on the row. Returns
// {ok: true, email}.
db::json inviteUser(App& app, const std::string& email, const std::string& role);

}  // namespace qordel::services
