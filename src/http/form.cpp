/*
 * Decodes request input: valid_utf8 checks byte sequences, url_decode and url_encode handle
 * percent escapes, parse_urlencoded builds a field multimap from key=value pairs, parse_multipart
 * splits a body on its boundary into parts, and parse_json_body parses a JSON body. Malformed
 * form, multipart and JSON input is thrown as HttpError 400, and form text must be valid UTF-8.
 */
#include "http/form.hpp"

namespace qordel::http {

bool valid_utf8(std::string_view s) {
  size_t i = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  while (i < s.size()) {
    const unsigned char c = p[i];
    size_t len;
    unsigned min;
    unsigned cp;
    if (c < 0x80) { ++i; continue; }
    // The lead byte sets the sequence length and supplies the top bits of the code point.
    if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
    else return false;
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      // Every continuation byte must have the form 10xxxxxx.
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Rejects overlong forms (C0 80 decodes to 0, below the 0x80 minimum), values above U+10FFFF
    // and UTF-16 surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::optional<std::string> url_decode(std::string_view s, bool plus_is_space) {
  std::string out;
  out.reserve(s.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // An escape needs two more characters: "%4" at the end is malformed.
      if (i + 2 >= s.size()) return std::nullopt;
      const int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%41" gives 4 * 16 + 1 = 65, the byte 'A'.
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else if (s[i] == '+' && plus_is_space) {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string url_encode(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    // Unreserved characters pass through; every other byte becomes uppercase %XX, so a space gives
    // "%20" and "é" gives "%C3%A9".
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string Form::get(const std::string& name) const {
  auto it = fields.find(name);
  // A missing field and an empty value both give an empty string.
  return it == fields.end() ? std::string() : it->second;
}

Form parse_urlencoded(std::string_view body) {
  Form form;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const auto pair = body.substr(0, amp);
    // Empty pairs, as in "a=1&&b=2" or a trailing "&", are skipped.
    if (!pair.empty()) {
      const auto eq = pair.find('=');
      auto key = url_decode(pair.substr(0, eq), true);
      // A key with no "=" gets an empty value.
      auto value = eq == std::string_view::npos ? std::optional<std::string>("")
                                                : url_decode(pair.substr(eq + 1), true);
      if (!key || !value) throw HttpError(400, "Malformed form field encoding", false);
      if (!valid_utf8(*key) || !valid_utf8(*value))
        throw HttpError(400, "Form field \"" + (valid_utf8(*key) ? *key : std::string("?")) +
                                 "\" is not valid UTF-8", false);
      // The multimap keeps duplicates: "a=1&a=2" stores both values in order.
      form.fields.emplace(std::move(*key), std::move(*value));
    }
    if (amp == std::string_view::npos) break;
    body.remove_prefix(amp + 1);
  }
  return form;
}

namespace {

// Value of `key=` inside a header such as Content-Disposition, quoted or not.
std::string header_attribute(std::string_view header, std::string_view key) {
  size_t pos = 0;
  while ((pos = header.find(key, pos)) != std::string_view::npos) {
    // The key must start the header or follow ';' or ' ', so "name" does not match inside
    // "filename".
    const bool boundary_ok = pos == 0 || header[pos - 1] == ';' || header[pos - 1] == ' ';
    const size_t eq = pos + key.size();
    if (boundary_ok && eq < header.size() && header[eq] == '=') {
      size_t v = eq + 1;
      if (v < header.size() && header[v] == '"') {
        const size_t end = header.find('"', v + 1);
        // A quoted value ends at the next quote; with no closing quote it runs to the end.
        return std::string(header.substr(v + 1, end == std::string_view::npos ? end : end - v - 1));
      }
      const size_t end = header.find(';', v);
      std::string out(header.substr(v, end == std::string_view::npos ? end : end - v));
      while (!out.empty() && out.back() == ' ') out.pop_back();
      return out;
    }
    // Continues the search after this occurrence.
    pos = eq;
  }
  return {};
}

}  // namespace

std::vector<Part> parse_multipart(std::string_view content_type, std::string_view body) {
  const std::string boundary = header_attribute(content_type, "boundary");
  // Only this check (and every HttpError below) fires before any part is built, so bad input
  // yields no partial result.
  if (boundary.empty()) throw HttpError(400, "Multipart body without a boundary");
  const std::string delimiter = "--" + boundary;
  std::vector<Part> parts;
  // Any preamble before the first delimiter is ignored.
  size_t pos = body.find(delimiter);
  if (pos == std::string_view::npos) throw HttpError(400, "Malformed multipart body");
  while (true) {
    pos += delimiter.size();
    // "--" right after a delimiter ends the body; anything after it is ignored.
    if (body.substr(pos, 2) == "--") break;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") throw HttpError(400, "Malformed multipart body");
    pos += 2;
    // A blank line separates the part's headers from its data.
    const size_t headers_end = body.find("\r\n\r\n", pos);
    if (headers_end == std::string_view::npos) throw HttpError(400, "Malformed multipart body");
    Part part;
    std::string_view headers = body.substr(pos, headers_end - pos);
    while (!headers.empty()) {
      const size_t eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      const size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        if (iequals(name, "Content-Disposition")) {
          // Both read from e.g. `form-data; name="f"; filename="a.txt"`; a missing attribute gives
          // an empty string.
          part.name = header_attribute(value, "name");
          part.filename = header_attribute(value, "filename");
        } else if (iequals(name, "Content-Type")) {
          part.content_type = std::string(value);
        }
      }
      if (eol == std::string_view::npos) break;
      headers.remove_prefix(eol + 2);
    }
    const size_t data_start = headers_end + 4;
    // The CRLF before the next delimiter belongs to the delimiter, not to the data.
    const size_t next = body.find("\r\n" + delimiter, data_start);
    if (next == std::string_view::npos) throw HttpError(400, "Malformed multipart body");
    part.data = std::string(body.substr(data_start, next - data_start));
    // Parts with a filename or Content-Type are kept as raw bytes; other parts are text fields and
    // must be valid UTF-8.
    if (!part.is_file() && !valid_utf8(part.data))
      throw HttpError(400, "Form field \"" + part.name + "\" is not valid UTF-8");
    parts.push_back(std::move(part));
    // Leaves pos at the next delimiter, which the loop then steps over.
    pos = next + 2;
  }
  return parts;
}

nlohmann::json parse_json_body(const Request& req) {
  if (req.body.empty()) return nlohmann::json::object();
  try {
    // Any JSON value is returned, not only objects.
    return nlohmann::json::parse(req.body);
  } catch (const nlohmann::json::parse_error& e) {
    throw HttpError(400, std::string("Invalid JSON body: ") + e.what());
  }
}

}  // namespace qordel::http
