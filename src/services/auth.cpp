/*
 * Hashes passwords with argon2id, checks sign-ins with per-email and per-address failure
 * throttling, and issues sessions, API tokens and one-time sign-in links. Every token is 32 random
 * bytes in base64url; only its SHA-256 hex hash is stored in auth_tokens with a kind and expiry,
 * so the raw token exists only in what is returned to the caller. Sessions have an absolute and a
 * sliding idle expiry. Refresh tokens and links are made single-use by an UPDATE that only matches
 * rows whose used_at is still null.
 */
#include "services/auth.hpp"

#include <argon2.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cmath>

#include "core/fields.hpp"
#include "core/timestamps.hpp"
#include "db/entities.hpp"
#include "db/values.hpp"

namespace qordel::services::auth {

namespace {

using namespace std::chrono;

// argon2id at the commonly recommended minimum: 19 MiB, 2 passes.
constexpr uint32_t kArgonTime = 2, kArgonMemoryKiB = 19 * 1024, kArgonLanes = 1;
// 32-byte hash and 16-byte salt, both written into the encoded hash string.
constexpr size_t kArgonHashLen = 32, kSaltLen = 16;

// Base64url without padding: bits are taken six at a time and the final 0 to 5 bits are padded
// with zeros into one more character. Example: 32 bytes are 256 bits, 42 full characters plus one
// for the last 4 bits, so 43 characters.
std::string base64url(const unsigned char* data, size_t n) {
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < n; ++i) {
    buffer = (buffer << 8) | data[i];
    bits += 8;
    while (bits >= 6) {
      out += alphabet[(buffer >> (bits - 6)) & 63];
      bits -= 6;
    }
  }
  if (bits > 0) out += alphabet[(buffer << (6 - bits)) & 63];
  return out;
}

// The normalized form of an e-mail used for account keys and failure keys.
std::string lower_trimmed(const std::string& s) { return core::lowerAscii(core::trimmedText(s)); }

// A negative offset gives a past time, as record_failure uses for the start of the failure window.
std::string later(milliseconds offset) { return db::iso_from_now(offset); }

// Verifying against this when the e-mail is unknown keeps a failed sign-in
// taking the same time either way.
const std::string& dummy_hash() {
  // Built once on first use from a random password, so no password ever verifies against it.
  static const std::string hash = hash_password(random_token());
  return hash;
}

// Under a minute shows whole seconds, at least 1; longer waits round up to minutes. An unreadable
// time counts as 60 seconds. Example: 90 seconds gives "2 minutes", 45 gives "Wait 45 seconds".
std::string lock_message(const std::string& locked_until) {
  const auto until = core::parse_timestamp(locked_until);
  const auto now = time_point_cast<milliseconds>(system_clock::now());
  const long wait = until ? std::max<long>(1, duration_cast<seconds>(*until - now).count()) : 60;
  if (wait < 60) return "Too many failed sign-ins. Wait " + std::to_string(wait) + " seconds and try again.";
  const long minutes = (wait + 59) / 60;
  return "Too many failed sign-ins. Try again in " + std::to_string(minutes) +
         (minutes == 1 ? " minute." : " minutes.");
}

// Failures count up within the failure window and restart at 1 after it. From slow_after on, the
// lock is 5 seconds doubled per failure beyond it, exponent capped at 12, then capped at kMaxLock.
// Example: slow_after 5 gives 5 s on the 5th failure, 20 s on the 7th.
void record_failure(db::Tx& tx, const std::string& key, int slow_after) {
  const std::string now = db::now_iso();
  const json row = db::rows::get(tx, "sign_in_failures", key);
  // Compares ISO timestamp strings, which order as times only while both sides use the same
  // format.
  const bool in_window = row.is_object() && row["window_started_at"].get<std::string>() > later(-kFailureWindow);
  const long failures = in_window ? row["failures"].get<long>() + 1 : 1;
  json locked_until = nullptr;
  if (failures >= slow_after) {
    const auto lock = std::min<milliseconds>(kMaxLock, seconds(5) * (1L << std::min<long>(failures - slow_after, 12)));
    locked_until = later(lock);
  }
  // The upsert keeps the original window start and created_at of an existing row.
  tx.execute(
      "INSERT INTO sign_in_failures (id, failures, window_started_at, locked_until, created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO UPDATE SET failures = excluded.failures, "
      "window_started_at = excluded.window_started_at, locked_until = excluded.locked_until, "
      "updated_at = excluded.updated_at",
      {key, failures, in_window ? row["window_started_at"] : json(now), locked_until, now, now});
}

// Checks only hash, kind and absolute expiry; idle expiry and used_at are left to the callers.
json token_row(db::Tx& tx, const std::string& kind, const std::string& token) {
  auto found = tx.query("SELECT * FROM auth_tokens WHERE token_hash = ? AND kind = ? AND expires_at > ?",
                        {token_hash(token), kind, db::now_iso()});
  return found.empty() ? json() : found[0];
}

std::string insert_token(db::Tx& tx, const std::string& kind, const std::string& account_id,
                         const std::string& email, milliseconds life, json extra = json::object()) {
  // Tokens nobody came back for would pile up: each new one clears the
  // expired, which keeps the table about as large as the live sessions.
  const std::string now = db::now_iso();
  // Clears expired tokens of every kind; rows with no idle expiry fall only under the first
  // clause, since a comparison with NULL never matches.
  tx.execute("DELETE FROM auth_tokens WHERE expires_at <= ? OR idle_expires_at <= ?", {now, now});
  const std::string token = random_token();
  json row = {{"token_hash", token_hash(token)}, {"kind", kind}, {"expires_at", later(life)}};
  // Link tokens carry an email and no account; session and API tokens carry an account and no
  // email.
  if (!account_id.empty()) row["account_id"] = account_id;
  if (!email.empty()) row["email"] = email;
  row.update(extra);
  db::rows::create(tx, "auth_tokens", row);
  return token;
}

}  // namespace

// Throws when OpenSSL's generator fails; gives 43 URL-safe characters.
std::string random_token() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("RAND_bytes failed");
  return base64url(bytes, sizeof bytes);
}

// Lowercase hex of SHA-256, 64 characters; stored in place of the raw token.
std::string token_hash(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(token.data(), token.size(), digest, &len, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string hash_password(const std::string& password) {
  unsigned char salt[kSaltLen];
  RAND_bytes(salt, sizeof salt);
  std::string encoded(argon2_encodedlen(kArgonTime, kArgonMemoryKiB, kArgonLanes, kSaltLen, kArgonHashLen, Argon2_id), '\0');
  if (argon2id_hash_encoded(kArgonTime, kArgonMemoryKiB, kArgonLanes, password.data(), password.size(), salt,
                            sizeof salt, kArgonHashLen, encoded.data(), encoded.size()) != ARGON2_OK)
    throw std::runtime_error("password hashing failed");
  // Trims the buffer sized by argon2_encodedlen back to the written string, dropping trailing
  // NULs.
  encoded.resize(std::strlen(encoded.c_str()));
  return encoded;
}

bool verify_password(const std::string& encoded, const std::string& password) {
  // The parameters and salt are read from the encoded string itself.
  return argon2id_verify(encoded.c_str(), password.data(), password.size()) == ARGON2_OK;
}

// The first 20 characters of a random token.
std::string generated_password() { return random_token().substr(0, 20); }

Account create_account(db::Tx& tx, const std::string& email, const std::string& password,
                       const json& user_fields) {
  // A blank email throws before anything is written.
  const std::string key = lower_trimmed(email);
  if (key.empty()) throw std::invalid_argument("Email is required");
  // The users row is matched on the email as given, and its id reused, so an account and its user
  // share one id; user_fields apply only when a new user row is created.
  auto existing_user = db::rows::filter(tx, "users", {{"email", email}}, "", 1);
  const std::string id = existing_user.empty() ? db::new_uuid() : existing_user[0]["id"].get<std::string>();
  json account = {{"id", id}, {"email", email}, {"email_key", key}};
  if (!password.empty()) account["password_hash"] = hash_password(password);
  db::rows::create(tx, "auth_accounts", account);
  if (existing_user.empty()) {
    json user = user_fields;
    user["id"] = id;
    user["email"] = email;
    db::rows::create(tx, "users", user);
  }
  return {id, email};
}

Account create_administrator(db::Tx& tx, const std::string& email, const std::string& password) {
  return create_account(tx, email, password,
                        {{"role", "admin"}, {"app_role", "super_admin"}, {"full_name", "Administrator"}});
}

std::optional<Account> find_account_by_email(db::Tx& tx, const std::string& email) {
  // Looked up by the lowercased, trimmed key, so case and surrounding spaces in the entered email
  // do not matter.
  auto found = db::rows::filter(tx, "auth_accounts", {{"email_key", lower_trimmed(email)}}, "", 1);
  if (found.empty()) return std::nullopt;
  return Account{found[0]["id"], found[0]["email"]};
}

bool any_account(db::Database& db) {
  return db.read([](db::Tx& tx) { return !db::rows::filter(tx, "auth_accounts", json::object(), "", 1).empty(); });
}

void set_password(db::Tx& tx, const std::string& account_id, const std::string& password) {
  db::rows::update(tx, "auth_accounts", account_id, {{"password_hash", hash_password(password)}});
}

SignInResult sign_in(db::Database& db, const std::string& email, const std::string& password,
                     const std::string& remote_address) {
  // Failures are tracked under two keys: the normalized email and the remote address.
  const std::vector<std::string> keys = {"email:" + lower_trimmed(email), "ip:" + remote_address};
  const std::string now = db::now_iso();
  auto state = db.read([&](db::Tx& tx) {
    std::string locked;
    for (const auto& k : keys) {
      json row = db::rows::get(tx, "sign_in_failures", k);
      // With both keys locked, the later lock time is reported; a locked sign-in returns without
      // checking the password or recording a failure.
      if (row.is_object() && row["locked_until"].is_string() && row["locked_until"].get<std::string>() > now)
        locked = std::max(locked, row["locked_until"].get<std::string>());
    }
    auto found = db::rows::filter(tx, "auth_accounts", {{"email_key", lower_trimmed(email)}}, "", 1);
    return std::make_pair(locked, found.empty() ? json() : found[0]);
  });
  if (!state.first.empty()) return {std::nullopt, lock_message(state.first)};

  const json& account = state.second;
  const bool has_hash = account.is_object() && account["password_hash"].is_string();
  // The password is always verified, against the dummy hash when the account is unknown or has
  // none, so both cases take similar time; has_hash keeps the dummy from ever succeeding.
  const bool ok = verify_password(has_hash ? account["password_hash"].get<std::string>() : dummy_hash(), password) && has_hash;
  db.write([&](db::Tx& tx) {
    // Success clears both failure rows; a failure records both, each against its own threshold.
    if (ok) {
      for (const auto& k : keys) tx.execute("DELETE FROM sign_in_failures WHERE id = ?", {k});
    } else {
      record_failure(tx, keys[0], kSlowAfterPerEmail);
      record_failure(tx, keys[1], kSlowAfterPerAddress);
    }
  });
  // One message for unknown email and wrong password alike.
  if (!ok) return {std::nullopt, "Invalid login credentials"};
  return {Account{account["id"], account["email"]}, {}};
}

IssuedSession start_session(db::Database& db, const std::string& account_id) {
  return db.write([&](db::Tx& tx) {
    // Each session gets its own CSRF token stored in the token row.
    const std::string csrf = random_token();
    const std::string token = insert_token(tx, "session", account_id, "", kSessionAbsolute,
                                           {{"csrf_token", csrf}, {"idle_expires_at", later(kSessionIdle)}});
    // Reads back the row just inserted to learn its id.
    auto row = token_row(tx, "session", token);
    return IssuedSession{token, Session{row["id"], account_id, csrf}};
  });
}

std::optional<Session> find_session(db::Database& db, const std::string& token) {
  if (token.empty()) return std::nullopt;
  json row = db.read([&](db::Tx& tx) { return token_row(tx, "session", token); });
  if (!row.is_object() || !row["idle_expires_at"].is_string() ||
      row["idle_expires_at"].get<std::string>() <= db::now_iso())
    return std::nullopt;
  // Slide the idle expiry, but write at most every few minutes per session.
  if (row["idle_expires_at"].get<std::string>() < later(kSessionIdle - minutes(5))) {
    db.write([&](db::Tx& tx) {
      db::rows::update(tx, "auth_tokens", row["id"], {{"idle_expires_at", later(kSessionIdle)}});
    });
  }
  return Session{row["id"], row["account_id"], row["csrf_token"]};
}

void end_session(db::Database& db, const std::string& token) {
  if (token.empty()) return;
  db.write([&](db::Tx& tx) {
    // Removes only session tokens; API tokens of the account are untouched.
    tx.execute("DELETE FROM auth_tokens WHERE token_hash = ? AND kind = 'session'", {token_hash(token)});
  });
}

ApiTokens issue_api_tokens(db::Database& db, const std::string& account_id) {
  return db.write([&](db::Tx& tx) {
    // expires_in is the access token life in whole seconds.
    return ApiTokens{insert_token(tx, "access", account_id, "", kAccessTokenLife),
                     insert_token(tx, "refresh", account_id, "", kRefreshTokenLife),
                     static_cast<long>(duration_cast<seconds>(kAccessTokenLife).count())};
  });
}

std::optional<ApiTokens> refresh_api_tokens(db::Database& db, const std::string& refresh_token) {
  return db.write([&](db::Tx& tx) -> std::optional<ApiTokens> {
    // Marking the token used and reading its account happen in one statement, so two requests with
    // the same refresh token cannot both succeed; access tokens issued earlier stay valid until
    // they expire.
    auto used = tx.query(
        "UPDATE auth_tokens SET used_at = ? WHERE token_hash = ? AND kind = 'refresh' AND used_at IS NULL "
        "AND expires_at > ? RETURNING account_id",
        {db::now_iso(), token_hash(refresh_token), db::now_iso()});
    if (used.empty()) return std::nullopt;
    const std::string account = used[0]["account_id"];
    return ApiTokens{insert_token(tx, "access", account, "", kAccessTokenLife),
                     insert_token(tx, "refresh", account, "", kRefreshTokenLife),
                     static_cast<long>(duration_cast<seconds>(kAccessTokenLife).count())};
  });
}

std::optional<std::string> account_of_access_token(db::Database& db, const std::string& token) {
  if (token.empty()) return std::nullopt;
  json row = db.read([&](db::Tx& tx) { return token_row(tx, "access", token); });
  // Expired or unknown tokens give no account.
  if (!row.is_object()) return std::nullopt;
  return row["account_id"].get<std::string>();
}

std::string create_sign_in_link(db::Tx& tx, const std::string& email) {
  return insert_token(tx, "link", "", email, kLinkLife);
}

// Read-only check: an unknown, expired or already used link gives nothing and stays as it was.
std::optional<std::string> peek_sign_in_link(db::Database& db, const std::string& token) {
  if (token.empty()) return std::nullopt;
  json row = db.read([&](db::Tx& tx) { return token_row(tx, "link", token); });
  if (!row.is_object() || !row["used_at"].is_null()) return std::nullopt;
  return row["email"].get<std::string>();
}

std::optional<std::string> consume_sign_in_link(db::Tx& tx, const std::string& token) {
  // Single use: the first call inside a transaction marks the link used and gets its email; any
  // later call gets nothing.
  auto used = tx.query(
      "UPDATE auth_tokens SET used_at = ? WHERE token_hash = ? AND kind = 'link' AND used_at IS NULL "
      "AND expires_at > ? RETURNING email",
      {db::now_iso(), token_hash(token), db::now_iso()});
  if (used.empty()) return std::nullopt;
  return used[0]["email"].get<std::string>();
}

}  // namespace qordel::services::auth
