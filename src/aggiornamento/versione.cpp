/*
 * Parses semantic version strings and orders them. leggi_versione checks and then drops build
 * metadata after '+', splits the pre-release identifiers after the first '-', and needs exactly
 * three numeric core parts. confronta orders by the three numbers, then ranks a release above its
 * pre-releases and compares pre-release identifiers one by one. Identifiers are kept as strings
 * and compared by confronta_identificatori.
 */
#include "aggiornamento/versione.hpp"

#include <algorithm>
#include <charconv>

namespace velmasta::aggiornamento {

namespace {

bool cifre(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identificatore(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

// A numeric identifier: digits, no leading zero unless it is "0", within 64 bits.
std::optional<std::uint64_t> numero(std::string_view s) {
  // "01" is rejected while "0" is accepted.
  if (!cifre(s) || (s.size() > 1 && s.front() == '0')) return std::nullopt;
  std::uint64_t n = 0;
  // from_chars fails on overflow, so "18446744073709551616" gives nullopt.
  auto [fine, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || fine != s.data() + s.size()) return std::nullopt;
  return n;
}

// Always yields at least one part and keeps empty parts: "1..2" gives {"1","","2"}, and the empty
// part then fails validation.
std::vector<std::string_view> dividi(std::string_view s, char separatore) {
  std::vector<std::string_view> parti;
  for (;;) {
    auto i = s.find(separatore);
    parti.push_back(s.substr(0, i));
    if (i == std::string_view::npos) return parti;
    s.remove_prefix(i + 1);
  }
}

std::strong_ordering confronta_identificatori(const std::string& a, const std::string& b) {
  const bool na = cifre(a);
  const bool nb = cifre(b);
  // Numeric identifiers rank below alphanumeric ones and compare as numbers; having no
  // leading zeros, a longer one is the greater.
  if (na && nb) {
    // With no leading zeros, the longer number is greater: "10" beats "9" though '1' < '9'.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  // When one identifier is numeric and the other is not, the numeric one ranks lower whatever its
  // value.
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<VersioneSemantica> leggi_versione(std::string_view testo) {
  // Build metadata must be well formed but is not stored, so it plays no part in ordering.
  if (auto piu = testo.find('+'); piu != std::string_view::npos) {
    for (auto parte : dividi(testo.substr(piu + 1), '.')) {
      if (!identificatore(parte)) return std::nullopt;
    }
    testo = testo.substr(0, piu);
  }
  VersioneSemantica v;
  // Split at the first '-', so hyphens inside identifiers survive: "1.0.0-rc-1" has the single
  // identifier "rc-1".
  if (auto meno = testo.find('-'); meno != std::string_view::npos) {
    for (auto parte : dividi(testo.substr(meno + 1), '.')) {
      // A purely numeric pre-release identifier follows the numeric rules, so "1.0.0-01" is
      // rejected while "1.0.0-0a" is kept.
      if (!identificatore(parte) || (cifre(parte) && !numero(parte))) return std::nullopt;
      v.anteprima.emplace_back(parte);
    }
    testo = testo.substr(0, meno);
  }
  auto numeri = dividi(testo, '.');
  if (numeri.size() != 3) return std::nullopt;
  auto maggiore = numero(numeri[0]);
  auto minore = numero(numeri[1]);
  auto correzione = numero(numeri[2]);
  if (!maggiore || !minore || !correzione) return std::nullopt;
  v.maggiore = *maggiore;
  v.minore = *minore;
  v.correzione = *correzione;
  return v;
}

std::strong_ordering confronta(const VersioneSemantica& a, const VersioneSemantica& b) {
  if (auto c = a.maggiore <=> b.maggiore; c != 0) return c;
  if (auto c = a.minore <=> b.minore; c != 0) return c;
  if (auto c = a.correzione <=> b.correzione; c != 0) return c;
  // A pre-release ranks below the release of the same numbers.
  if (a.anteprima.empty() || b.anteprima.empty()) {
    // false ranks below true, so an empty list wins: 1.0.0 is greater than 1.0.0-rc.1.
    return a.anteprima.empty() <=> b.anteprima.empty();
  }
  const auto n = std::min(a.anteprima.size(), b.anteprima.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = confronta_identificatori(a.anteprima[i], b.anteprima[i]); c != 0) return c;
  }
  // When one list is a prefix of the other, the longer one is greater: 1.0.0-alpha is less than
  // 1.0.0-alpha.1.
  return a.anteprima.size() <=> b.anteprima.size();
}

}  // namespace velmasta::aggiornamento
