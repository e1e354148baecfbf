/*
 * Runs a query over the compact index. The query is split at spaces and lower-cased into terms.
 * Each segment is scanned for the longest term on worker threads, and each hit's region is checked
 * for every term and against the filters. The hits are then ranked with name matches first and
 * newer times next, cut to MASSIMO_RISULTATI, and only then decoded, so original texts are rebuilt
 * only for the results that are kept.
 */
#include "search/ricerca.hpp"

#include <algorithm>
#include <thread>

#include "base/unicode.hpp"
#include "search/trova_testo.hpp"

namespace velmasta::search {

namespace {

struct Colpo {
  std::size_t segmento;
  std::size_t voce;
  bool nel_nome;        // every term is in the lower-cased name
  std::uint64_t tempo;  // `modified`, 0 when absent
};

bool contiene(std::string_view testo, std::string_view termine) {
  return trova_testo(testo, termine) != std::string_view::npos;
}

// A record with no modified time fails any date filter; both date bounds are inclusive.
bool passa_filtri(const SegmentoIndice& indice, std::size_t i, const FiltriRicerca& filtri) {
  if (!filtri.categorie.empty() && std::find(filtri.categorie.begin(), filtri.categorie.end(),
                                             indice.categoria(i)) == filtri.categorie.end()) {
    return false;
  }
  if (!filtri.data_da && !filtri.data_a) return true;
  auto m = indice.modified(i);
  if (!m) return false;
  if (filtri.data_da && *m < *filtri.data_da) return false;
  if (filtri.data_a && *m > *filtri.data_a) return false;
  return true;
}

}  // namespace

Esito<FiltriRicerca> leggi_filtri_ricerca(const json::Valore& v) {
  FiltriRicerca f;
  auto letto = json::leggi_oggetto(
      v, "struct FiltriRicerca",
      {{"categorie", json::in_lista<Categoria>(f.categorie, leggi_categoria), false},
       {"data_da", json::in(f.data_da), false},
       {"data_a", json::in(f.data_a), false}});
  if (!letto) return errore(letto.error());
  return f;
}

std::vector<std::string> estrai_termini_ricerca(std::string_view query) {
  std::vector<std::string> termini;
  for (auto pezzo : unicode::dividi_a_spazi(query)) termini.push_back(unicode::minuscolo(pezzo));
  return termini;
}

namespace {

// One pass over the segment's text for the longest term finds every record that may match;
// the other terms are then tested in that record's region alone.
std::vector<Colpo> cerca_nel_segmento(const SegmentoIndice& segmento, std::size_t s,
                                      const std::vector<std::string>& termini,
                                      const FiltriRicerca& filtri) {
  // termini is never empty here, because cerca_nell_indice returns early on an empty query, so
  // max_element cannot yield end.
  const std::string& guida = *std::max_element(
      termini.begin(), termini.end(), [](auto& a, auto& b) { return a.size() < b.size(); });
  const std::string_view testo = segmento.testo_basso();
  std::vector<Colpo> colpi;
  std::size_t voce = 0;
  for (std::size_t pos = trova_testo(testo, guida); pos != std::string_view::npos;
       pos = trova_testo(testo, guida, pos)) {
    // voce only ever grows, which meets voce_a's rule that positions arrive in ascending order.
    voce = segmento.voce_a(pos, voce);
    // Jumping past the region's closing "\n" means each record is tested at most once, even when
    // the guiding term occurs in it several times.
    pos = segmento.fine_regione(voce) + 1;
    std::string_view regione = segmento.regione(voce);
    // The region holds the lower-cased path and any separately stored lower-cased name, so every
    // term may match in either of them.
    bool tutti = std::all_of(termini.begin(), termini.end(),
                             [&](const std::string& t) { return contiene(regione, t); });
    if (!tutti || !passa_filtri(segmento, voce, filtri)) continue;
    std::string_view nome = segmento.nome_basso(voce);
    bool nel_nome = std::all_of(termini.begin(), termini.end(),
                                [&](const std::string& t) { return contiene(nome, t); });
    // A missing time counts as 0, so in the ranking such records come after dated ones of the same
    // group.
    colpi.push_back({s, voce, nel_nome, segmento.modified(voce).value_or(0)});
  }
  return colpi;
}

// The segments' hits in index order, a share of the segments per thread.
std::vector<Colpo> cerca_nei_segmenti(const IndiceRicerca& indice,
                                      const std::vector<std::string>& termini,
                                      const FiltriRicerca& filtri) {
  const auto& segmenti = indice.segmenti();
  // Each segment has its own slot written by one thread, so no lock is needed, and joining the
  // slots in order keeps index order.
  std::vector<std::vector<Colpo>> parziali(segmenti.size());
  // The thread count is at least one and at most one per segment, and thread f takes segments f,
  // f+fili and so on. With 5 segments on 2 cores, thread 0 takes segments 0, 2 and 4, and thread 1
  // takes 1 and 3.
  std::size_t fili =
      std::min<std::size_t>(segmenti.size(), std::max(1u, std::thread::hardware_concurrency()));
  auto lavora = [&](std::size_t primo) {
    for (std::size_t s = primo; s < segmenti.size(); s += fili) {
      parziali[s] = cerca_nel_segmento(segmenti[s], s, termini, filtri);
    }
  };
  std::vector<std::thread> aiutanti;
  for (std::size_t f = 1; f < fili; ++f) aiutanti.emplace_back(lavora, f);
  lavora(0);
  for (auto& a : aiutanti) a.join();
  std::vector<Colpo> colpi;
  for (auto& p : parziali) colpi.insert(colpi.end(), p.begin(), p.end());
  return colpi;
}

}  // namespace

std::vector<RisultatoRicerca> cerca_nell_indice(const IndiceRicerca& indice, std::string_view query,
                                                const FiltriRicerca& filtri) {
  const auto termini = estrai_termini_ricerca(query);
  if (termini.empty()) return {};
  std::vector<Colpo> colpi = cerca_nei_segmenti(indice, termini, filtri);
  // stable_sort keeps index order among hits with the same rank and time.
  std::stable_sort(colpi.begin(), colpi.end(), [](const Colpo& a, const Colpo& b) {
    if (a.nel_nome != b.nel_nome) return a.nel_nome;
    return a.tempo > b.tempo;
  });
  // The list is cut before decoding, so at most MASSIMO_RISULTATI records are rebuilt.
  if (colpi.size() > MASSIMO_RISULTATI) colpi.resize(MASSIMO_RISULTATI);
  std::vector<RisultatoRicerca> risultati;
  risultati.reserve(colpi.size());
  for (const auto& c : colpi) {
    const SegmentoIndice& segmento = indice.segmenti()[c.segmento];
    FileRecord r = segmento.record(c.voce);
    risultati.push_back({std::move(r.path), std::move(r.name), std::move(r.extension), r.size,
                         r.modified, segmento.categoria(c.voce)});
  }
  return risultati;
}

json::Valore risultato_ricerca_in_json(const RisultatoRicerca& r) {
  json::Valore v = file_record_in_json({r.path, r.name, r.extension, r.size, r.modified});
  // The record's JSON plus its category name.
  v["categoria"] = std::string(nome_categoria(r.categoria));
  return v;
}

std::string serializza_risultato_ricerca(const RisultatoRicerca& r) {
  return json::scrivi_compatto(risultato_ricerca_in_json(r));
}

}  // namespace velmasta::search
