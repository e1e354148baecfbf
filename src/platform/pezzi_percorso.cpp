/*
 * Splits absolute paths into their names and compares them as lists of whole names, not as
 * characters. radice_che_contiene picks the deepest of several roots that strictly holds a path.
 */
#include "platform/pezzi_percorso.hpp"

#include <algorithm>

namespace velmasta::fs {

// Empty pieces from "//" or a trailing slash are dropped, so "/a//b/" gives {a, b} and "/" gives
// none. Any "." or ".." refuses the whole path, as does a relative one.
std::optional<Pezzi> pezzi_assoluti(std::string_view percorso) {
  if (!percorso.starts_with('/')) return std::nullopt;
  Pezzi pezzi;
  while (!percorso.empty()) {
    auto fine = percorso.find('/');
    std::string_view pezzo = percorso.substr(0, fine);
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

namespace {

// The pieces of `radice` when the path lies strictly below it.
std::optional<Pezzi> base_di(std::string_view radice, const Pezzi& pezzi) {
  auto base = pezzi_assoluti(radice);
  // Strictly below: a root with as many pieces as the path, the path itself included, does not
  // contain it.
  if (!base || base->size() >= pezzi.size() || !inizia_con(pezzi, *base)) return std::nullopt;
  return base;
}

}  // namespace

bool sotto_a(std::string_view radice, const Pezzi& pezzi) {
  return base_di(radice, pezzi).has_value();
}

std::optional<std::size_t> radice_che_contiene(const std::vector<std::string>& radici,
                                               const Pezzi& pezzi) {
  std::optional<std::size_t> scelta;
  std::size_t lunghezza = 0;
  for (std::size_t i = 0; i < radici.size(); ++i) {
    auto base = base_di(radici[i], pezzi);
    if (!base) continue;
    // Strictly greater keeps the first of two equally deep roots. For example, with roots "/a" and
    // "/a/b", "/a/b/c" picks index 1.
    if (!scelta || base->size() > lunghezza) {
      scelta = i;
      lunghezza = base->size();
    }
  }
  return scelta;
}

}  // namespace velmasta::fs
