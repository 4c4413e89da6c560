// Request decoding and routing.
#include <gtest/gtest.h>

#include "http/form.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

using namespace qordel::http;

// Valid UTF-8 is accepted in one-, two- and four-byte forms. Invalid bytes, overlong forms,
// surrogates and cut-short sequences are refused.
TEST(Utf8, ValidAndInvalid) {
  EXPECT_TRUE(valid_utf8("plain"));
  EXPECT_TRUE(valid_utf8("\xD8\xA3\xD8\xB1\xD8\xB2"));  // Arabic
  EXPECT_TRUE(valid_utf8("\xF0\x9F\x8D\x94"));          // 4-byte
  EXPECT_FALSE(valid_utf8("\xFF"));
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));          // overlong "/"
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(valid_utf8("\xE2\x82"));          // cut short
}

TEST(UrlEncodedForm, DecodesAndRefusesMalformed) {
  // "+" decodes to a space and %XX is decoded. A bare "flag" and an empty value are still present.
  // A repeated key keeps both values, and get returns the first.
  const Form f = parse_urlencoded("name=Ali+Hassan&note=%D8%A3&empty=&flag&name=second");
  EXPECT_EQ(f.get("name"), "Ali Hassan");
  EXPECT_EQ(f.get("note"), "\xD8\xA3");
  EXPECT_TRUE(f.has("empty"));
  EXPECT_TRUE(f.has("flag"));
  EXPECT_EQ(f.fields.count("name"), 2u);
  // Rejected inputs: bytes that decode to invalid UTF-8, non-hex digits, a cut-short escape, and
  // the same fault in a key. Each one throws HttpError.
  for (const char* bad : {"a=%ff%fe", "a=%zz", "a=%4", "%ff=1"}) {
    EXPECT_THROW(parse_urlencoded(bad), HttpError) << bad;
  }
}

TEST(Multipart, PartsAndFiles) {
  // Two parts under boundary "B": a plain field and a file. The file's data contains a line that
  // starts with "--" but is not the boundary.
  const std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"folder\"\r\n\r\norders\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--x\r\n--B--\r\n";
  const auto parts = parse_multipart("multipart/form-data; boundary=B", body);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].name, "folder");
  EXPECT_EQ(parts[0].data, "orders");
  EXPECT_FALSE(parts[0].is_file());
  EXPECT_EQ(parts[1].filename, "a.png");
  EXPECT_EQ(parts[1].data, "\x89PNG\r\n--x");  // a boundary-like line inside data is data
  // A content type with no boundary, and a body with no closing boundary, are both refused.
  EXPECT_THROW(parse_multipart("multipart/form-data", body), HttpError);
  EXPECT_THROW(parse_multipart("multipart/form-data; boundary=B", "--B\r\nno end"), HttpError);
}

TEST(Router, PathParametersRestAndMethods) {
  Router r;
  r.get("/orders/:id", [](Request& q) { return Response::text(200, "order " + q.param("id")); });
  r.get("/orders/new", [](Request&) { return Response::text(200, "new"); });
  r.get("/files/*path", [](Request& q) { return Response::text(200, q.param("path")); });
  // Returns the handler's body, or "405" when the path matches some route but not the method, or
  // "404" when no route matches.
  auto call = [&](std::string method, std::string path) {
    Request q;
    q.method = std::move(method);
    q.path = std::move(path);
    auto m = r.match(q);
    return m.handler ? (*m.handler)(q).body : m.path_known ? "405" : "404";
  };
  EXPECT_EQ(call("GET", "/orders/42"), "order 42");
  // A HEAD request is served by the GET handler.
  EXPECT_EQ(call("HEAD", "/orders/42"), "order 42");
  // "/orders/new" is caught by "/orders/:id" because that route was registered first.
  EXPECT_EQ(call("GET", "/orders/new"), "order new");  // first registered wins
  // A "*path" segment captures the rest of the path, slashes included.
  EXPECT_EQ(call("GET", "/files/a/b/c.png"), "a/b/c.png");
  EXPECT_EQ(call("POST", "/orders/42"), "405");
  EXPECT_EQ(call("GET", "/orders"), "404");
  // A named parameter takes exactly one segment, so an extra segment does not match.
  EXPECT_EQ(call("GET", "/orders/42/extra"), "404");
}

TEST(StaticFiles, HashedNamesAndTypes) {
  // Only a name with a hash-like segment before the extension counts as content-hashed.
  EXPECT_TRUE(is_content_hashed("app.3f9a1c2b7d.js"));
  EXPECT_FALSE(is_content_hashed("app.js"));
  EXPECT_FALSE(is_content_hashed("bootstrap.min.css"));
  EXPECT_FALSE(is_content_hashed("sw.js"));
  EXPECT_EQ(content_type_for("a/b.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("x.unknown"), "application/octet-stream");
}
