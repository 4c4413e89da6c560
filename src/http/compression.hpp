// gzip for text answers: pages, scripts, styles and JSON travel compressed
// to clients that accept it (a 5,000-row page shrinks about tenfold on a
// phone's connection).
#pragma once

#include <string>
#include <string_view>

#include "http/message.hpp"

namespace qordel::http {

bool accepts_gzip(const Request& req);
// Text of at least 1 KB: smaller answers save less than compressing costs.
bool worth_gzip(std::size_t size, std::string_view content_type);
std::string gzip(std::string_view data, int level);
// The validator of the compressed variant of an answer with `etag`.
std::string gzip_etag(std::string_view etag);

// Compresses `res` in place when the client accepts gzip and the answer is
// text worth compressing and not compressed already. Varies on
// Accept-Encoding either way, so caches keep the two apart.
void compress_response(const Request& req, Response& res);

}  // namespace qordel::http
