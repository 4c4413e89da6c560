/*
 * Builds human-readable reference numbers from a record type, the business date and a sequence.
 * refPrefix maps the type key through a fixed table, and generateRef joins the prefix, the compact
 * date and the padded sequence.
 */
#include "core/refs.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace qordel::core {

namespace {
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kPrefixes = {{
    {"store_order", "STO-REQ"},
    {"ck_order", "CK-REQ"},
    {"transfer", "TRF"},
    {"waste", "WST"},
    {"sale", "SAL"},
    {"adjustment", "ADJ"},
    {"exception", "EXC"},
    {"transfer-exception", "TRF-EXC"},
}};
}  // namespace

std::string_view refPrefix(std::string_view type) {
  for (auto [key, prefix] : kPrefixes)
    if (key == type) return prefix;
  throw std::invalid_argument("unknown reference type " + std::string(type));
}

std::string generateRef(std::string_view type, long sequence, Clock::time_point now) {
  std::string date = saudiDateISO(now);
  // Dashes are removed so the ISO date reads as eight digits.
  date.erase(std::remove(date.begin(), date.end(), '-'), date.end());
  char seq[32];
  // Pads to three digits but never truncates: 7 gives 007, and 1234 stays 1234.
  std::snprintf(seq, sizeof seq, "%03ld", sequence);
  return std::string(refPrefix(type)) + "-" + date + "-" + seq;
}

}  // namespace qordel::core
