// Human reference numbers: prefix, business date, sequence.
#pragma once

#include <string>
#include <string_view>

#include "core/saudi_time.hpp"

namespace qordel::core {

// The prefix of a record type key ("store_order" -> "STO-REQ" ...);
// throws std::invalid_argument for an unknown key.
std::string_view refPrefix(std::string_view type);

// "STO-REQ-20261216-007": the sequence padded to at least three digits.
std::string generateRef(std::string_view type, long sequence = 1, Clock::time_point now = Clock::now());

}  // namespace qordel::core
