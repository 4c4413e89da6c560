/*
 * Gzip-compresses text answers: accepts_gzip reads the client's Accept-Encoding, worth_gzip
 * filters by size and media type, gzip runs zlib over the whole body in one pass, and
 * compress_response ties them together on a finished Response, also setting Vary and renaming the
 * ETag of the compressed variant.
 */
#include "http/compression.hpp"

#include <zlib.h>

#include <stdexcept>

namespace qordel::http {

namespace {

constexpr std::size_t kMinSize = 1024;
// Pages are compressed per request: fast over small.
constexpr int kDynamicLevel = 4;

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

bool accepts_gzip(const Request& req) {
  // Tokens of "gzip, deflate;q=0.5, br"; gzip;q=0 refuses it.
  const std::string header = lower(req.header("Accept-Encoding"));
  std::size_t start = 0;
  while (start < header.size()) {
    std::size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    std::string token = header.substr(start, end - start);
    start = end + 1;
    const auto semi = token.find(';');
    std::string name = token.substr(0, semi);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    // Tokens for other codings are skipped; "*" counts as gzip.
    if (name != "gzip" && name != "*") continue;
    if (semi == std::string::npos) return true;
    const auto q = token.find("q=", semi);
    // Decides on the first gzip or "*" token: "gzip;q=0" parses to 0 and refuses, "gzip;q=0.5"
    // accepts, and a token without q= accepts.
    return q == std::string::npos || std::strtod(token.c_str() + q + 2, nullptr) > 0;
  }
  return false;
}

bool worth_gzip(std::size_t size, std::string_view content_type) {
  if (size < kMinSize) return false;
  // Parameters are dropped and case ignored: "Text/HTML; charset=UTF-8" becomes "text/html".
  const std::string type = lower(content_type.substr(0, content_type.find(';')));
  return type.starts_with("text/") || type == "application/javascript" || type == "application/json" ||
         type == "image/svg+xml" || type == "application/manifest+json";
}

std::string gzip(std::string_view data, int level) {
  z_stream z{};
  // 15 window bits + 16: a gzip wrapper rather than raw zlib.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("gzip: init failed");
  // deflateBound is the worst-case size, so one deflate call with Z_FINISH can write the whole
  // stream.
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  const auto written = z.total_out;
  // The zlib state is freed before the result check, so a failure does not leak it.
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate failed");
  out.resize(written);
  return out;
}

std::string gzip_etag(std::string_view etag) {
  // "abc" becomes "abc-gz" and W/"abc" becomes W/"abc-gz", so plain and compressed bodies never
  // share a validator; an unquoted value is returned unchanged.
  if (etag.size() >= 2 && etag.back() == '"') return std::string(etag.substr(0, etag.size() - 1)) + "-gz\"";
  return std::string(etag);
}

void compress_response(const Request& req, Response& res) {
  // Bodies already encoded, too small or not text are left as they are, without Vary.
  if (!res.header("Content-Encoding").empty() || !worth_gzip(res.body.size(), res.header("Content-Type"))) return;
  res.set("Vary", "Accept-Encoding");
  if (!accepts_gzip(req)) return;
  res.body = gzip(res.body, kDynamicLevel);
  res.set("Content-Encoding", "gzip");
  if (const auto etag = res.header("ETag"); !etag.empty()) res.set("ETag", gzip_etag(etag));
}

}  // namespace qordel::http
