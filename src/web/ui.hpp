// Data for the shared screen pieces: status badges and actor labels.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qordel::web {

// The badge colour of a status ("grey" for any status not in the table).
std::string_view statusTone(std::string_view status);
// {status, tone} for partials/status_badge.
nlohmann::json statusBadge(std::string_view status);

// The first character of a text (a whole UTF-8 sequence), ASCII upper-cased:
// the letter in an avatar.
std::string firstLetter(std::string_view text);

struct ActorForm {
  bool compact = false;
  bool avatar = true;
  bool email_line = false;
};
// Data for partials/actor_label from a resolveActor result (null: "System").
nlohmann::json actorLabel(const nlohmann::json& actor, ActorForm form = {});

}  // namespace qordel::web
