#pragma once

// The search: files whose name or path holds every word of the query, ignoring case, with
// filters by kind and by modification date; newest first, names before paths, at most 200.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "search/categoria.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::search {

inline constexpr std::size_t MASSIMO_RISULTATI = 200;

struct FiltriRicerca {
  std::vector<Categoria> categorie;      // empty: every kind
  std::optional<std::uint64_t> data_da;  // inclusive bounds of `modified`
  std::optional<std::uint64_t> data_a;
  bool operator==(const FiltriRicerca&) const = default;
};

struct RisultatoRicerca {
  std::string path;
  std::string name;
  std::string extension;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;
  Categoria categoria = Categoria::Altro;
  bool operator==(const RisultatoRicerca&) const = default;
};

// The `filtri` argument of the search command; the error is the JSON layer's text.
Esito<FiltriRicerca> leggi_filtri_ricerca(const json::Valore& v);

// The query split at Unicode white space, each piece lower-cased; order and repeats kept.
std::vector<std::string> estrai_termini_ricerca(std::string_view query);

// Never fails; a query without terms finds nothing, whatever the filters.
std::vector<RisultatoRicerca> cerca_nell_indice(const IndiceRicerca& indice, std::string_view query,
                                                const FiltriRicerca& filtri);

json::Valore risultato_ricerca_in_json(const RisultatoRicerca& r);
std::string serializza_risultato_ricerca(const RisultatoRicerca& r);  // compact

}  // namespace velmasta::search
