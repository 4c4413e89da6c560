// Outgoing mail. With SMTP settings it goes out over SMTP (libcurl);
// without them it is written to the server log. Either way it is kept in
// `mail_outbox`, which administrators can read.
#pragma once

#include <string>

#include "db/database.hpp"

namespace qordel::mail {

struct SmtpSettings {
  std::string url;  // smtp://host:port or smtps://host:port; empty: no SMTP
  std::string user;
  std::string password;
  std::string from = "Qordel Inventory <no-reply@qordel.local>";
};

class Mailer {
 public:
  Mailer(db::Database& db, SmtpSettings settings) : db_(db), settings_(std::move(settings)) {}
  // Throws when SMTP is configured and refuses the message; the outbox row
  // records the error either way.
  void send(const std::string& to, const std::string& subject, const std::string& body);

 private:
  db::Database& db_;
  SmtpSettings settings_;
};

}  // namespace qordel::mail
