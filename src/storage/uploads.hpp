// File storage for photos: bucket `uploads`, public read. Only images are
// kept (checked by their bytes), under generated names, never overwriting.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "http/message.hpp"

namespace qordel::storage {

inline constexpr std::string_view kBucket = "uploads";

// "image/jpeg", "image/png", "image/gif" or "image/webp"; empty for anything else.
std::string sniff_image_type(std::string_view data);

// Object name: milliseconds, "-", eight base-36 characters, ".", the text
// after the file name's last "." ("bin" for an empty name), under `folder`
// when one is given. Nothing when the folder is not a plain relative path.
std::optional<std::string> object_name(std::string_view folder, std::string_view filename,
                                       std::int64_t millis, std::string_view random8);

struct StoredObject {
  std::string path;
  std::string file_url;
};

class Storage {
 public:
  Storage(std::filesystem::path root, std::size_t max_bytes);

  // Throws http::HttpError (400, 413, 415) for anything that can't be kept.
  StoredObject upload(std::string_view bucket, std::string_view folder, std::string_view filename,
                      std::string_view data);
  std::optional<http::Response> read(std::string_view bucket, std::string_view path) const;

  static std::string public_url(std::string_view bucket, std::string_view path);
  std::size_t max_bytes() const { return max_bytes_; }

 private:
  std::filesystem::path root_;
  std::size_t max_bytes_;
};

}  // namespace qordel::storage
