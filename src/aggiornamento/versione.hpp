#pragma once

// Semantic versions ("1.0.7", "2.0.0-rc.1+build.5") and their order of precedence.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmasta::aggiornamento {

struct VersioneSemantica {
  std::uint64_t maggiore = 0;
  std::uint64_t minore = 0;
  std::uint64_t correzione = 0;
  // The dot-separated identifiers after "-"; empty for a release. Build metadata after "+"
  // has no part in the order and is not kept.
  std::vector<std::string> anteprima;
};

// Nothing when the text is not a semantic version (no "v" prefix, no leading zeros).
std::optional<VersioneSemantica> leggi_versione(std::string_view testo);

std::strong_ordering confronta(const VersioneSemantica& a, const VersioneSemantica& b);

}  // namespace velmasta::aggiornamento
