/*
 * Sends one plain-text message over SMTP through libcurl, or logs it when no SMTP URL is set, then
 * records it in mail_outbox either way. send_smtp() builds the headers, with line breaks removed
 * from header values, and streams the message to libcurl through read_chunk(). Mailer::send()
 * catches a transport failure, saves the row with the error, and rethrows.
 */
#include "mail/mailer.hpp"

#include <curl/curl.h>

#include <cstring>
#include <ctime>

#include <spdlog/spdlog.h>

#include "db/entities.hpp"
#include "db/values.hpp"

namespace qordel::mail {

namespace {

struct Upload {
  std::string data;
  size_t offset = 0;
};

// libcurl calls this until it returns 0: a 1000-byte message with a 16384-byte buffer gives 1000
// and then 0.
size_t read_chunk(char* buffer, size_t size, size_t count, void* user) {
  auto* up = static_cast<Upload*>(user);
  const size_t n = std::min(size * count, up->data.size() - up->offset);
  std::memcpy(buffer, up->data.data() + up->offset, n);
  up->offset += n;
  return n;
}

std::string address_of(const std::string& from) {
  const auto lt = from.find('<');
  const auto gt = from.find('>');
  // "Name <a@b>" gives "a@b". Without a bracket pair in order, the whole string is the address.
  return lt != std::string::npos && gt > lt ? from.substr(lt + 1, gt - lt - 1) : from;
}

// Header values must not carry line breaks: they would start new headers.
std::string header_safe(std::string s) {
  for (auto& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

std::string rfc2822_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  // The date is written in UTC with a fixed +0000 offset, the form the Date header takes.
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S +0000", &tm);
  return buf;
}

void send_smtp(const SmtpSettings& s, const std::string& to, const std::string& subject,
               const std::string& body) {
  Upload message;
  message.data = "Date: " + rfc2822_now() + "\r\nFrom: " + header_safe(s.from) + "\r\nTo: " +
                 header_safe(to) + "\r\nSubject: " + header_safe(subject) +
                 "\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + body + "\r\n";
  CURL* curl = curl_easy_init();
  if (!curl) throw std::runtime_error("mail: cannot start libcurl");
  // The envelope recipient is the To address in angle brackets. MAIL FROM uses only the address
  // part of s.from.
  curl_slist* recipients = curl_slist_append(nullptr, ("<" + header_safe(to) + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_URL, s.url.c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, ("<" + address_of(s.from) + ">").c_str());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, read_chunk);
  curl_easy_setopt(curl, CURLOPT_READDATA, &message);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
  // TLS is used when the server offers it, and otherwise the message goes in plain text.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  if (!s.user.empty()) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, s.password.c_str());
  }
  const CURLcode rc = curl_easy_perform(curl);
  // Both handles are freed before a failure is thrown, so an error leaks neither.
  curl_slist_free_all(recipients);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) throw std::runtime_error(std::string("mail: ") + curl_easy_strerror(rc));
}

}  // namespace

void Mailer::send(const std::string& to, const std::string& subject, const std::string& body) {
  std::string error;
  if (settings_.url.empty()) {
    spdlog::info("[mail] no SMTP settings; message to {} kept in the outbox:\n{}\n{}", to, subject, body);
  } else {
    try {
      send_smtp(settings_, to, subject, body);
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  // The row is written on every path. sent_at appears only when SMTP is configured and accepted
  // the message.
  db_.write([&](db::Tx& tx) {
    db::json row = {{"to_email", to}, {"subject", subject}, {"body", body}};
    if (!settings_.url.empty() && error.empty()) row["sent_at"] = db::now_iso();
    if (!error.empty()) row["error"] = error;
    db::rows::create(tx, "mail_outbox", row);
  });
  // The error is rethrown only after the outbox row saves it.
  if (!error.empty()) throw std::runtime_error(error);
}

}  // namespace qordel::mail
