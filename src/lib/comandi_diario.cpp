/*
 * Answers the everyday commands by reading the journal, history and memory records from the data
 * folder, searching the in-memory index under its lock, and handing existing absolute paths to the
 * application's open and reveal facilities. Each reader first asks the application for its data
 * folder and answers with that error unchanged when it fails. The index status also reports
 * whether a rebuild is running, by reading the same flag the rebuild command holds.
 */
#include "lib/comandi_diario.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "lib/indice_state.hpp"
#include "lib/risposte.hpp"
#include "records/diario.hpp"
#include "records/ricordo.hpp"
#include "search/indice.hpp"
#include "search/stato_indice.hpp"

namespace velmasta::lib {

namespace {

// The answer for a path that no longer exists, so the page can point the user to a rebuild of the
// index.
constexpr const char* FILE_ASSENTE =
    "File non più presente in questa posizione (indice datato — prova ad Aggiornare).";

// A path that the facilities may be given: absolute, with no NUL that would cut it short at
// the system call, and present (links followed).
bool presente(const std::string& path) {
  // A relative path such as "docs/a.txt" is treated as absent, like one holding an embedded NUL.
  if (!path.starts_with('/') || path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The presence check comes before the facility check, so a missing file is reported as absent even
// when no facility is wired.
Risposta verso_facolta(const std::function<Esito<void>(const std::filesystem::path&)>& facolta,
                       const std::string& path) {
  if (!presente(path)) return errore(FILE_ASSENTE);
  if (!facolta) return errore("apertura non disponibile");
  // An empty facility is an error; on success the answer is the empty result.
  return nulla(facolta(std::filesystem::path(path)));
}

}  // namespace

Risposta stato_diario(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::stato_diario_in_json(records::riassumi_diario(*dati)));
}

Risposta storico_movimenti(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::voci_in_json(records::leggi_storico(*dati)));
}

Risposta estensioni_non_sistemate(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return compatta(records::carica_ricordo(*dati).ultime_viste);
}

// The JSON list is built inside the lock, so the results never outlive the index they point into.
Risposta cerca_file(const Applicazione& app, const std::string& query,
                    const search::FiltriRicerca& filtri) {
  auto risultati = indice_state(app)->usa([&](const search::IndiceRicerca& indice) {
    json::Valore lista = json::Valore::array();
    for (const auto& r : search::cerca_nell_indice(indice, query, filtri)) {
      lista.push_back(search::risultato_ricerca_in_json(r));
    }
    return lista;
  });
  // A lock error is passed on; otherwise the list is answered as it is.
  return risposta(risultati, [](const json::Valore& v) { return v; });
}

Risposta stato_indice_ricerca(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  // The record count is read under the lock and combined with the stored status, the rebuild flag
  // and the clock.
  auto conteggio = indice_state(app)->usa([](const search::IndiceRicerca& i) { return i.size(); });
  if (!conteggio) return errore(conteggio.error());
  auto stato = search::calcola_stato_indice_ricerca(*conteggio, search::carica_stato_indice(*dati),
                                                    INDICE_IN_AGGIORNAMENTO.load(), app.orologio());
  return search::serializza_stato_indice_ricerca(stato);
}

Risposta apri_file(const Applicazione& app, const std::string& path) {
  return verso_facolta(app.apri_percorso, path);
}

Risposta rivela_in_cartella(const Applicazione& app, const std::string& path) {
  return verso_facolta(app.rivela_percorso, path);
}

Risposta apri_sito_quorlex(const Applicazione& app) {
  if (!app.apri_indirizzo) return errore("apertura non disponibile");
  return nulla(app.apri_indirizzo(SITO_PRODUTTORE));
}

}  // namespace velmasta::lib
