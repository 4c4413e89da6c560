// Reading and writing instants as text: the stored form is UTC ISO-8601
// with milliseconds and "Z".
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qordel::core {

using Millis = std::chrono::sys_time<std::chrono::milliseconds>;

// "YYYY-MM-DD", "YYYY-MM-DDTHH:MM[:SS[.fff]]" with "T" or a blank, and an
// optional "Z" or ±HH[:MM]; without a zone the text is UTC.
std::optional<Millis> parse_timestamp(std::string_view text);
std::string format_utc(Millis t);

}  // namespace qordel::core
