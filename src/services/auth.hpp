// Accounts, passwords, sessions, API tokens and one-time sign-in links.
// Tokens are random 256-bit values handed out once; only their SHA-256 is
// stored, so a leaked database holds no usable token.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "db/database.hpp"

namespace qordel::services::auth {

using db::json;

// Lifetimes, kept in one place.
inline constexpr auto kSessionIdle = std::chrono::hours(72);
inline constexpr auto kSessionAbsolute = std::chrono::hours(24 * 30);
inline constexpr auto kAccessTokenLife = std::chrono::minutes(60);
inline constexpr auto kRefreshTokenLife = std::chrono::hours(24 * 30);
inline constexpr auto kLinkLife = std::chrono::hours(72);
// Sign-in throttling: failures counted per e-mail and per address within a
// window; from the threshold on, each failure locks the key for a growing
// time, capped at kMaxLock. An address gets more room: a whole branch may
// sign in from behind one.
inline constexpr int kSlowAfterPerEmail = 5;
inline constexpr int kSlowAfterPerAddress = 20;
inline constexpr auto kFailureWindow = std::chrono::minutes(15);
inline constexpr auto kMaxLock = std::chrono::minutes(15);

std::string random_token();
std::string token_hash(const std::string& token);
std::string hash_password(const std::string& password);
bool verify_password(const std::string& encoded_hash, const std::string& password);
std::string generated_password();

struct Account {
  std::string id;
  std::string email;
};

// Creates an auth account and, when none exists for it yet, its `users` row
// (the system creates the row; clients never do). `password` may be empty
// for an account that sets it through a sign-in link.
Account create_account(db::Tx& tx, const std::string& email, const std::string& password,
                       const json& user_fields);
// An administrator with every right: the first account, or one added from
// the command line.
Account create_administrator(db::Tx& tx, const std::string& email, const std::string& password);
std::optional<Account> find_account_by_email(db::Tx& tx, const std::string& email);
bool any_account(db::Database& db);
void set_password(db::Tx& tx, const std::string& account_id, const std::string& password);

struct SignInResult {
  std::optional<Account> account;
  std::string error;  // the failure text, when no account
};
// Checks the password with throttling per e-mail and per address. Never
// tells whether the e-mail exists.
SignInResult sign_in(db::Database& db, const std::string& email, const std::string& password,
                     const std::string& remote_address);

struct Session {
  std::string id;
  std::string account_id;
  std::string csrf_token;
};
struct IssuedSession {
  std::string token;
  Session session;
};
IssuedSession start_session(db::Database& db, const std::string& account_id);
// The live session of a cookie token (sliding its idle expiry), or nothing.
std::optional<Session> find_session(db::Database& db, const std::string& token);
void end_session(db::Database& db, const std::string& token);

struct ApiTokens {
  std::string access_token;
  std::string refresh_token;
  long expires_in;  // seconds
};
ApiTokens issue_api_tokens(db::Database& db, const std::string& account_id);
// A refresh token is used once: it yields a new pair.
std::optional<ApiTokens> refresh_api_tokens(db::Database& db, const std::string& refresh_token);
std::optional<std::string> account_of_access_token(db::Database& db, const std::string& token);

std::string create_sign_in_link(db::Tx& tx, const std::string& email);
// The e-mail of a live, unused link; nothing for a used, expired or unknown one.
std::optional<std::string> peek_sign_in_link(db::Database& db, const std::string& token);
// Marks the link used (exactly once, whoever comes second gets nothing).
std::optional<std::string> consume_sign_in_link(db::Tx& tx, const std::string& token);

}  // namespace qordel::services::auth
