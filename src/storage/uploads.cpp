/*
 * Stores and serves uploaded photos under a root directory. upload checks the bucket, size and
 * leading bytes, then builds a name from the clock and eight random base-36 characters via
 * object_name. It writes a hidden temporary file and hard-links it to that name, retrying on a
 * clash. read accepts only plain path segments and answers with the bytes and a type sniffed from
 * them.
 */
#include "storage/uploads.hpp"

#include <fcntl.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "http/router.hpp"

namespace qordel::storage {

namespace fs = std::filesystem;

std::string sniff_image_type(std::string_view d) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    // The length is checked first, so a short buffer never matches; WebP needs "RIFF" at the start
    // and "WEBP" at byte 8.
    return d.size() >= at + magic.size() && d.substr(at, magic.size()) == magic;
  };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  if (starts("GIF87a") || starts("GIF89a")) return "image/gif";
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return {};
}

namespace {

bool plain_segment(std::string_view s) {
  // A leading dot rules out ".", ".." and hidden names, including upload's own temporary files.
  if (s.empty() || s.front() == '.' || s.size() > 100) return false;
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
  return true;
}

// Only letters and digits survive from the client's extension, so a crafted
// file name can never steer the stored path.
std::string safe_extension(std::string_view filename) {
  if (filename.empty()) return "bin";
  const auto dot = filename.rfind('.');
  // Without a dot the whole name is used: "photo.JPG" gives "JPG", "a.tar.gz" gives "gz", "notes"
  // gives "notes", and "file." gives "bin"; at most 16 characters are kept.
  std::string_view raw = dot == std::string_view::npos ? filename : filename.substr(dot + 1);
  std::string ext;
  for (unsigned char c : raw)
    if (std::isalnum(c) && ext.size() < 16) ext += static_cast<char>(c);
  return ext.empty() ? "bin" : ext;
}

}  // namespace

std::optional<std::string> object_name(std::string_view folder, std::string_view filename,
                                       std::int64_t millis, std::string_view random8) {
  while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  std::string prefix;
  for (auto seg : http::split_path(folder)) {
    if (!plain_segment(seg)) return std::nullopt;
    prefix += std::string(seg) + "/";
  }
  // Example: folder "/waste/photos/", file "crate.png", millis 123 and random "abcd1234" give
  // "waste/photos/123-abcd1234.png"; an empty folder gives no prefix.
  return prefix + std::to_string(millis) + "-" + std::string(random8) + "." + safe_extension(filename);
}

Storage::Storage(fs::path root, std::size_t max_bytes) : root_(std::move(root)), max_bytes_(max_bytes) {}

std::string Storage::public_url(std::string_view bucket, std::string_view path) {
  return "/storage/v1/object/public/" + std::string(bucket) + "/" + std::string(path);
}

StoredObject Storage::upload(std::string_view bucket, std::string_view folder,
                             std::string_view filename, std::string_view data) {
  if (bucket != kBucket) throw http::HttpError(404, "Bucket not found");
  if (data.empty()) throw http::HttpError(400, "UploadFile: no file provided");
  if (data.size() > max_bytes_)
    throw http::HttpError(413, "The photo is too large (at most " +
                                   std::to_string(max_bytes_ / (1024 * 1024)) + " MB)");
  if (sniff_image_type(data).empty())
    throw http::HttpError(415, "Only images can be uploaded (JPEG, PNG, GIF or WebP)");

  static constexpr char kBase36[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 5; ++attempt) {
    unsigned char bytes[8];
    RAND_bytes(bytes, sizeof bytes);
    std::string random8;
    for (unsigned char b : bytes) random8 += kBase36[b % 36];
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    auto name = object_name(folder, filename, millis, random8);
    // The folder is the same on every attempt, so an invalid one fails on the first.
    if (!name) throw http::HttpError(400, "Invalid folder name");

    const fs::path target = root_ / bucket / *name;
    fs::create_directories(target.parent_path());
    // Written aside, then linked into place: link() refuses an existing name,
    // so nothing is overwritten and no half-written file is ever visible.
    const fs::path temp = target.parent_path() / ("." + random8 + ".part");
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(data.data(), static_cast<std::streamsize>(data.size()));
      out.flush();
      if (!out) {
        fs::remove(temp);
        throw std::runtime_error("[storage.upload] could not write " + temp.string());
      }
    }
    const int linked = ::link(temp.c_str(), target.c_str());
    fs::remove(temp);
    if (linked == 0) return {*name, public_url(bucket, *name)};
    // EEXIST means the name is already taken; the loop tries again with a fresh clock reading and
    // fresh random text, at most five times in all.
    if (errno != EEXIST) throw std::runtime_error("[storage.upload] could not store " + *name);
  }
  throw std::runtime_error("[storage.upload] no free object name");
}

std::optional<http::Response> Storage::read(std::string_view bucket, std::string_view path) const {
  if (bucket != kBucket) return std::nullopt;
  fs::path rel;
  for (auto seg : http::split_path(path)) {
    if (!plain_segment(seg)) return std::nullopt;
    rel /= std::string(seg);
  }
  // A path with no segments is refused rather than opening the bucket directory.
  if (rel.empty()) return std::nullopt;
  std::ifstream in(root_ / bucket / rel, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream body;
  body << in.rdbuf();
  http::Response r;
  r.body = body.str();
  const std::string type = sniff_image_type(r.body);
  // The type comes from the bytes, not the name, with a generic binary type as the fallback.
  r.set("Content-Type", type.empty() ? "application/octet-stream" : type);
  // upload never overwrites an existing name, so an hour of public caching stays correct.
  r.set("Cache-Control", "public, max-age=3600");
  return r;
}

}  // namespace qordel::storage
