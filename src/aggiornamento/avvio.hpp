#pragma once

// The updater's settings for one start of the program.

#include <filesystem>
#include <string>

#include "aggiornamento/aggiornatore.hpp"

namespace velmasta::aggiornamento {

// The end-to-end tests serve their own manifest, signed with their own key. Only when the
// program was started with --automation, and only for an address on 127.0.0.1, does
// VELMASTA_AGGIORNAMENTI_URL replace the endpoint (plain HTTP to 127.0.0.1 is then allowed
// too); only together with it does VELMASTA_AGGIORNAMENTI_CHIAVE replace the public key.
inline constexpr const char* VARIABILE_INDIRIZZO = "VELMASTA_AGGIORNAMENTI_URL";
inline constexpr const char* VARIABILE_CHIAVE = "VELMASTA_AGGIORNAMENTI_CHIAVE";

ImpostazioniAggiornatore impostazioni_di_avvio(std::string endpoint, std::string chiave_pubblica,
                                               std::string versione_attuale,
                                               std::filesystem::path programma, bool automazione);

}  // namespace velmasta::aggiornamento
