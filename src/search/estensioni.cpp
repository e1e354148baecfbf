/*
 * Normalises extension texts, tests them against the known and system tables, and takes the
 * extension out of a file name. Each test trims, strips leading dots and lower-cases the text,
 * then scans the header tables linearly.
 */
#include "search/estensioni.hpp"

#include <string>

#include "base/unicode.hpp"

namespace velmasta::search {

namespace {

std::string normalizza(std::string_view estensione) {
  std::string_view t = unicode::rifila(estensione);
  while (!t.empty() && t.front() == '.') t.remove_prefix(1);
  return unicode::minuscolo(t);
}

template <std::size_t N>
bool in_tabella(const std::array<std::string_view, N>& tabella, std::string_view testo) {
  for (auto voce : tabella) {
    if (voce == testo) return true;
  }
  return false;
}

}  // namespace

bool is_known_extension(std::string_view estensione) {
  return in_tabella(KNOWN_EXTENSIONS, normalizza(estensione));
}

bool is_unhandled_extension(std::string_view estensione) {
  std::string n = normalizza(estensione);
  // An extension that normalises to empty, such as "." or "  ", is never unhandled and so never
  // reported.
  return !n.empty() && !in_tabella(KNOWN_EXTENSIONS, n) && !in_tabella(SYSTEM_EXTENSIONS, n);
}

std::optional<std::string_view> estensione_del_nome(std::string_view nome) {
  // In ".." the last dot sits at position 1, which would otherwise yield an empty extension.
  if (nome == "..") return std::nullopt;
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return std::nullopt;
  return nome.substr(punto + 1);
}

}  // namespace velmasta::search
