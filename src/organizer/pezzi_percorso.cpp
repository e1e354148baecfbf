/*
 * Splits absolute paths into their non-empty pieces, and finds among a list of roots the deepest
 * one lying strictly above a path.
 */
#include "organizer/pezzi_percorso.hpp"

#include <algorithm>

namespace velmasta::organizer {

std::optional<Pezzi> pezzi_assoluti(std::string_view percorso) {
  if (!percorso.starts_with('/')) return std::nullopt;
  Pezzi pezzi;
  while (!percorso.empty()) {
    auto fine = percorso.find('/');
    std::string_view pezzo = percorso.substr(0, fine);
    // A "." or ".." piece rejects the whole path. Empty pieces from "//" or a trailing slash are
    // skipped, so "/a//b/" gives {a, b}.
    if (pezzo == "." || pezzo == "..") return std::nullopt;
    if (!pezzo.empty()) pezzi.push_back(pezzo);
    if (fine == std::string_view::npos) break;
    percorso.remove_prefix(fine + 1);
  }
  return pezzi;
}

bool inizia_con(const Pezzi& pezzi, const Pezzi& base) {
  return base.size() <= pezzi.size() && std::equal(base.begin(), base.end(), pezzi.begin());
}

std::optional<std::size_t> radice_che_contiene(const std::vector<std::string>& radici,
                                               const Pezzi& pezzi) {
  std::optional<std::size_t> scelta;
  std::size_t lunghezza = 0;
  for (std::size_t i = 0; i < radici.size(); ++i) {
    auto base = pezzi_assoluti(radici[i]);
    // A root equal to the path itself, or one that is not absolute, is skipped. Among roots of
    // equal depth the first listed wins.
    if (!base || base->size() >= pezzi.size() || !inizia_con(pezzi, *base)) continue;
    if (!scelta || base->size() > lunghezza) {
      scelta = i;
      lunghezza = base->size();
    }
  }
  return scelta;
}

}  // namespace velmasta::organizer
