// Values the data layer makes itself: ids and timestamps.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qordel::db {

// Random (version 4) UUID text.
std::string new_uuid();

// Now, UTC, ISO-8601 with milliseconds and "Z".
std::string now_iso();
// Now plus `offset`, in the same form.
std::string iso_from_now(std::chrono::milliseconds offset);

// Reads an ISO-8601 date or date-time ("2026-01-05", "2026-01-05T10:00",
// "...:30.5+03:00", no zone = UTC) and writes it in the stored form
// "YYYY-MM-DDTHH:MM:SS.mmmZ". Nothing when the text is not such a time.
std::optional<std::string> normalize_timestamp(std::string_view text);


}  // namespace qordel::db
