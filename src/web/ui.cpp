/*
 * Display helpers for status badges and people shown on pages. statusTone looks a status name up
 * in a fixed table of colour tones, falling back to grey, and statusBadge pairs the two for
 * templates. firstLetter and initials_of build avatar initials from a name without splitting
 * multi-byte UTF-8 characters, and actorLabel turns an actor object into the name, initials,
 * detail line and tooltip the actor partial shows. Nothing here keeps state.
 */
#include "web/ui.hpp"

#include <array>
#include <sstream>

namespace qordel::web {

namespace {

struct Tone {
  std::string_view status;
  std::string_view tone;
};

// Lookup is a linear search by exact status text; any status not listed gets grey. The array size
// must equal the number of entries.
constexpr std::array<Tone, 36> kTones = {{
    {"Draft", "grey"},
    {"Submitted", "blue"}, {"Submitted to Quality", "blue"}, {"Pending Quality Review", "blue"},
    {"Received by Quality", "blue"},
    {"Pending Area Manager Review", "sky"},
    {"Approved by Area Manager", "cyan"}, {"Area Manager Assigned", "cyan"},
    {"Received by Store Team", "indigo"}, {"Pending Store Manager Review", "indigo"},
    {"Preparing", "amber"}, {"Pending Delivery Method", "amber"},
    {"Approved", "green"}, {"Approved by Store Manager", "green"},
    {"Partially Approved", "orange"},
    {"Ready for Dispatch", "violet"}, {"Ready for Pickup", "violet"}, {"Pending Driver Assignment", "violet"},
    {"Driver Assigned", "fuchsia"}, {"Driver Accepted", "fuchsia"}, {"Picked Up by Driver", "fuchsia"},
    {"Picked Up", "fuchsia"},
    {"Dispatched", "purple"}, {"Out for Delivery", "purple"}, {"In Transit", "purple"},
    {"Delivered to Branch", "teal"}, {"Received by Branch", "teal"}, {"Received", "teal"},
    {"Received by Destination Branch", "teal"},
    {"Rejected by Area Manager", "red"}, {"Rejected by Store Manager", "red"}, {"Rejected", "red"},
    {"Rejected by Quality", "red"},
    {"Closed", "slate"}, {"Used", "slate"},
    {"Expired", "zinc"},
}};

std::string initials_of(const std::string& name) {
  std::istringstream words(name);
  std::string word, out;
  // Takes the first letters of at most the first two whitespace-separated words, so "north store
  // team" gives "NS".
  for (int n = 0; n < 2 && words >> word; ++n) out += firstLetter(word);
  return out;
}

}  // namespace

std::string firstLetter(std::string_view s) {
  if (s.empty()) return "";
  const auto c = static_cast<unsigned char>(s[0]);
  // The UTF-8 lead byte decides how many bytes the first character spans, so a multi-byte letter
  // is copied whole; only one-byte characters go through toupper.
  const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  std::string out(s.substr(0, len));
  if (len == 1) out[0] = static_cast<char>(std::toupper(c));
  return out;
}

std::string_view statusTone(std::string_view status) {
  if (status.empty()) return "grey";
  for (const auto& t : kTones)
    if (t.status == status) return t.tone;
  return "grey";
}

nlohmann::json statusBadge(std::string_view status) {
  return {{"status", status}, {"tone", statusTone(status)}};
}

nlohmann::json actorLabel(const nlohmann::json& actor, ActorForm form) {
  // A missing or non-object actor is shown as the system.
  if (!actor.is_object()) return {{"system", true}};
  const std::string name = actor.value("name", "");
  const std::string role = actor.value("roleLabel", "");
  std::string branch, branch_tip;
  if (actor.contains("branch") && actor["branch"].is_object()) {
    const auto& b = actor["branch"];
    const std::string code = b.contains("code") && b["code"].is_string() ? b["code"].get<std::string>() : "";
    // The label puts the branch code in parentheses, while the tooltip joins name and code with
    // the separator instead.
    branch = b.value("name", "") + (code.empty() ? "" : " (" + code + ")");
    branch_tip = b.value("name", "") + (code.empty() ? "" : " \xC2\xB7 " + code);
  }
  std::string detail = role;
  // The separator appears only when both a role and a branch are present.
  if (!branch.empty()) detail += (detail.empty() ? "" : " \xC2\xB7 ") + branch;
  std::string tooltip = name;
  // The tooltip lists the name, then role, branch and email on their own lines, skipping any that
  // are empty.
  for (const auto& part : {role, branch_tip, actor.value("email", std::string())})
    if (!part.empty()) tooltip += "\n" + part;
  return {{"system", false}, {"name", name}, {"initials", initials_of(name)}, {"detail", detail},
          {"email", actor.value("email", "")}, {"tooltip", tooltip}, {"compact", form.compact},
          {"avatar", form.avatar}, {"email_line", form.email_line}};
}

}  // namespace qordel::web
