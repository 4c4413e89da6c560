/*
 * Invites a person by storing a one-time sign-in link for the normalised e-mail in a write
 * transaction and mailing its URL.
 */
#include "services/invitations.hpp"

#include <algorithm>

#include "app.hpp"
#include "core/fields.hpp"
#include "core/sign_in.hpp"
#include "services/auth.hpp"

namespace qordel::services {

db::json inviteUser(App& app, const std::string& raw_email, const std::string& /*role*/) {
  // Trimmed, then lower-cased, so padded or differently cased input maps to one address.
  const std::string email = core::lowerAscii(core::trimmedEmail(raw_email));
  if (email.empty()) throw std::invalid_argument("Email is required");
  // The link is committed before mailing, so if sending throws, a stored link remains and the
  // error reaches the caller.
  const std::string token = app.db().write([&](db::Tx& tx) { return auth::create_sign_in_link(tx, email); });
  const std::string link = app.base_url() + "/auth/link?token=" + token;
  app.mailer().send(email, "Your invitation to Qordel Inventory",
                    "You have been invited to Qordel Inventory.\r\n\r\n"
                    "Open this link to choose your password and sign in:\r\n" +
                        link +
                        "\r\n\r\nThe link works once and expires in 72 hours. "
                        "If you did not expect this invitation, ignore this message.");
  return {{"ok", true}, {"email", email}};
}

}  // namespace qordel::services
