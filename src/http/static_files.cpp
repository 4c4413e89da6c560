/*
 * Serves files under a root folder for requests whose path has only plain segments. The first
 * request reads a file into a shared cache entry, and later requests reuse the entry while the
 * file's size and modification time stay the same. Text files worth compressing also get a gzip
 * copy. Each answer carries an ETag, Last-Modified and a Cache-Control chosen by whether the name
 * looks content-hashed, or a 304 when the client's validators match.
 */
#include "http/static_files.hpp"

#include "http/compression.hpp"

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "http/router.hpp"

namespace qordel::http {

namespace fs = std::filesystem;

std::string content_type_for(const fs::path& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},  {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"}, {".mjs", "text/javascript; charset=utf-8"},
      {".json", "application/json"},           {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},               {".png", "image/png"},
      {".jpg", "image/jpeg"},                  {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},                   {".webp", "image/webp"},
      {".ico", "image/x-icon"},                {".woff2", "font/woff2"},
      {".woff", "font/woff"},                  {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},   {".map", "application/json"},
      {".mp3", "audio/mpeg"},                  {".wav", "audio/wav"},
  };
  // The lookup is case-sensitive, so ".PNG" falls back to application/octet-stream.
  auto it = types.find(path.extension().string());
  return it == types.end() ? "application/octet-stream" : it->second;
}

// "app.3f9a1c2b.js" gives true. "app.js" (one dot), "a.b.c" (hash "b" too short) and ".js" (last
// == 0) give false.
bool is_content_hashed(std::string_view name) {
  // name.<8+ hex>.ext
  const auto last = name.rfind('.');
  if (last == std::string_view::npos || last == 0) return false;
  const auto prev = name.rfind('.', last - 1);
  if (prev == std::string_view::npos) return false;
  const auto hash = name.substr(prev + 1, last - prev - 1);
  if (hash.size() < 8) return false;
  for (char c : hash)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string http_date(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  const std::time_t tt = std::chrono::system_clock::to_time_t(sys);
  std::tm tm{};
  // Uses UTC, in the fixed format HTTP dates take, such as "Sun, 06 Nov 1994 08:49:37 GMT".
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

StaticFiles::StaticFiles(fs::path root) : root_(std::move(root)) {}

std::optional<Response> StaticFiles::serve(const Request& req) {
  // Only plain segments: no "..", no hidden files, no absolute escapes.
  fs::path rel;
  for (auto seg : split_path(req.path)) {
    // A segment starting with "." rules out both ".." and hidden files. Backslashes and NUL bytes
    // are refused too.
    if (seg.empty() || seg.front() == '.' || seg.find('\\') != std::string_view::npos ||
        seg.find('\0') != std::string_view::npos)
      return std::nullopt;
    rel /= std::string(seg);
  }
  // "/" has no segments, so there is no file to serve.
  if (rel.empty()) return std::nullopt;
  const fs::path full = root_ / rel;

  std::error_code ec;
  const auto status = fs::status(full, ec);
  if (ec || !fs::is_regular_file(status)) return std::nullopt;
  const auto mtime = fs::last_write_time(full, ec);
  const auto size = fs::file_size(full, ec);
  if (ec) return std::nullopt;

  std::shared_ptr<const Cached> file;
  {
    std::lock_guard lock(mutex_);
    auto it = cache_.find(rel.string());
    // A cached entry counts only while size and mtime are unchanged. Any change to the file forces
    // a fresh read below.
    if (it != cache_.end() && it->second->mtime == mtime && it->second->size == size) file = it->second;
  }
  if (!file) {
    // The file is read outside the lock, so two threads may load it at once. The later store
    // simply replaces the earlier entry.
    std::ifstream in(full, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream body;
    body << in.rdbuf();
    auto c = std::make_shared<Cached>();
    c->mtime = mtime;
    c->size = size;
    c->content = body.str();
    char etag[64];
    // The ETag is size and mtime ticks in hex: a 1024-byte file gives "400-…".
    std::snprintf(etag, sizeof etag, "\"%jx-%llx\"", static_cast<uintmax_t>(size),
                  static_cast<unsigned long long>(mtime.time_since_epoch().count()));
    c->etag = etag;
    c->last_modified = http_date(mtime);
    c->type = content_type_for(full);
    // Compressed once, at the best level: these answers are served many times.
    if (worth_gzip(c->content.size(), c->type)) c->gzipped = gzip(c->content, 9);
    file = c;
    std::lock_guard lock(mutex_);
    cache_[rel.string()] = file;
  }

  const bool gzipped = !file->gzipped.empty() && accepts_gzip(req);
  // The compressed copy gets its own validator, distinct from the plain body's.
  const std::string etag = gzipped ? gzip_etag(file->etag) : file->etag;
  Response r;
  r.set("ETag", etag);
  r.set("Last-Modified", file->last_modified);
  // Vary is sent whenever a compressed copy exists, even to a client that gets the plain body, so
  // caches keep the two apart.
  if (!file->gzipped.empty()) r.set("Vary", "Accept-Encoding");
  r.set("Cache-Control", is_content_hashed(rel.filename().string())
                             ? "public, max-age=31536000, immutable"
                             : "no-cache");
  const std::string inm = req.header("If-None-Match");
  const std::string ims = req.header("If-Modified-Since");
  // If-None-Match wins when present. If-Modified-Since is checked only without it, and only by
  // exact string equality with Last-Modified, not by comparing dates.
  if ((!inm.empty() && (inm == etag || inm == "*")) ||
      (inm.empty() && !ims.empty() && ims == file->last_modified)) {
    // The 304 keeps the validator and caching headers set above, with no body and no Content-Type.
    r.status = 304;
    return r;
  }
  r.set("Content-Type", file->type);
  if (gzipped) r.set("Content-Encoding", "gzip");
  r.body = gzipped ? file->gzipped : file->content;
  return r;
}

}  // namespace qordel::http
