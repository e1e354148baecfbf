/*
 * Finds a resource's content by request path and picks a media type from a key's ending. The two
 * lookups are independent: a caller may find the content with one and label it with the other.
 */
#include "lib/risorse.hpp"

#include <array>
#include <utility>

namespace velmasta::lib {

std::optional<std::string_view> cerca_risorsa(std::span<const Risorsa> risorse,
                                              std::string_view percorso) {
  // Cuts the query and fragment, so "/app.js?v=2" looks up "/app.js"; with neither present,
  // find_first_of gives npos and the whole path stays.
  percorso = percorso.substr(0, percorso.find_first_of("?#"));
  for (const auto& r : risorse) {
    // The keys are compared exactly and in order, so the first equal key wins.
    if (r.chiave == percorso) return r.contenuto;
  }
  return std::nullopt;
}

std::string_view tipo_media(std::string_view chiave) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> TIPI = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [estensione, tipo] : TIPI) {
    // The match is case-sensitive, so "X.HTML" falls through to the default below.
    if (chiave.ends_with(estensione)) return tipo;
  }
  return "application/octet-stream";
}

}  // namespace velmasta::lib
