// Files of the built static folder: content types, ETag / Last-Modified with
// 304 answers, a year's caching for content-hashed names (app.3f9a1c2b.js)
// and revalidation for the rest. Contents are kept in memory and re-read
// when the file changes.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "http/message.hpp"

namespace qordel::http {

std::string content_type_for(const std::filesystem::path& path);
bool is_content_hashed(std::string_view filename);
std::string http_date(std::filesystem::file_time_type t);

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);
  // Nothing when no such file: the caller answers 404 its own way.
  std::optional<Response> serve(const Request& req);

 private:
  struct Cached {
    std::filesystem::file_time_type mtime;
    std::uintmax_t size;
    std::string content;
    std::string gzipped;  // compressed once at load, for text files
    std::string etag;
    std::string last_modified;
    std::string type;
  };
  std::filesystem::path root_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const Cached>> cache_;
};

}  // namespace qordel::http
