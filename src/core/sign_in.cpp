/*
 * Helpers for the sign-in flow that need no I/O. safeReturnAddress uses is_local_path to decide
 * the redirect, and signInFailureMessage maps a failure's text to a user notice by substring
 * matching.
 */
#include "core/sign_in.hpp"

#include "core/fields.hpp"

#include <algorithm>
#include <cctype>

namespace qordel::core {

namespace {

// Requires a single leading slash with no second slash or backslash after it, so protocol-relative
// forms like //host are refused. Control characters and a backslash anywhere in the path also
// reject it.
bool is_local_path(std::string_view p) {
  if (p.empty() || p.front() != '/') return false;
  if (p.size() > 1 && (p[1] == '/' || p[1] == '\\')) return false;  // "//host", "/\host"
  for (unsigned char c : p)
    if (c < 0x20 || c == 0x7f || c == '\\') return false;  // browsers drop or reinterpret these
  return true;
}

}  // namespace

std::string safeReturnAddress(std::string_view next, std::string_view own_origin) {
  if (is_local_path(next)) return std::string(next);
  // A full address counts only when it starts with own_origin and the remainder is itself a local
  // path. An address that just shares the origin as a prefix, such as the origin followed by
  // ".other/x", leaves a remainder without a leading slash and falls through to "/". An empty
  // origin skips this branch.
  if (!own_origin.empty() && next.size() > own_origin.size() && next.substr(0, own_origin.size()) == own_origin) {
    auto rest = next.substr(own_origin.size());
    if (is_local_path(rest)) return std::string(rest);
  }
  return "/";
}

std::string signInFailureMessage(std::string_view failure) {
  // Matching runs on lower-cased text in this order, so a message that mentions both "timed out"
  // and "network" gets the timeout notice. Unmatched text is returned with its original case.
  const std::string text = lowerAscii(failure);
  auto has = [&](std::string_view s) { return text.find(s) != std::string::npos; };
  if (has("invalid login credentials")) return "Wrong email or password.";
  if (has("email not confirmed")) return "Confirm your email first (check your inbox).";
  if (has("timed out")) return "Server took too long. Check your connection and try again.";
  if (has("network") || has("fetch")) return "Network error \xE2\x80\x94 check your internet connection.";
  return failure.empty() ? "Sign-in failed" : std::string(failure);
}

std::string trimmedEmail(std::string_view email) { return trimmedText(email); }

}  // namespace qordel::core
