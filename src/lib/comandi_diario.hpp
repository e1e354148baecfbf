#pragma once

// The journal, search and file commands of the everyday sections.

#include <string>

#include "lib/comandi.hpp"
#include "search/ricerca.hpp"

namespace velmasta::lib {

// The maker's web site.
inline constexpr const char* SITO_PRODUTTORE = "https://velmasta.app";

Risposta stato_diario(const Applicazione& app);
Risposta storico_movimenti(const Applicazione& app);
Risposta estensioni_non_sistemate(const Applicazione& app);
// The whole search runs under the lock of the index in memory.
Risposta cerca_file(const Applicazione& app, const std::string& query,
                    const search::FiltriRicerca& filtri);
Risposta stato_indice_ricerca(const Applicazione& app);
// Absolute paths only; each reaches the facility as a path.
Risposta apri_file(const Applicazione& app, const std::string& path);
Risposta rivela_in_cartella(const Applicazione& app, const std::string& path);
Risposta apri_sito_quorlex(const Applicazione& app);

}  // namespace velmasta::lib
