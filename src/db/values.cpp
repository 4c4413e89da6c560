/*
 * Makes the ids and timestamps the data layer writes itself: random version-4 UUID text from
 * OpenSSL's RAND_bytes, and UTC timestamps formatted by core::format_utc, either the current time
 * plus an offset or a parsed text rewritten into the stored form.
 */
#include "db/values.hpp"

#include "core/timestamps.hpp"

#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace qordel::db {

std::string new_uuid() {
  std::array<unsigned char, 16> b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) throw std::runtime_error("RAND_bytes failed");
  // Forces the version-4 nibble and the variant bits; the other 122 bits stay random.
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  // 32 hex digits, 4 dashes and the terminator make 37 bytes.
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

std::string now_iso() { return iso_from_now(std::chrono::milliseconds(0)); }

std::string iso_from_now(std::chrono::milliseconds offset) {
  using namespace std::chrono;
  // Cut to whole milliseconds before the offset is added, so a zero offset and `now_iso` give the
  // same form.
  return core::format_utc(time_point_cast<milliseconds>(system_clock::now()) + offset);
}

std::optional<std::string> normalize_timestamp(std::string_view text) {
  auto t = core::parse_timestamp(text);
  // Text that core::parse_timestamp rejects gives nothing rather than an error.
  if (!t) return std::nullopt;
  return core::format_utc(*t);
}

}  // namespace qordel::db
