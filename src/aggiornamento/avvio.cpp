/*
 * Builds the updater's settings from the given values. Only in automation mode, and only when the
 * address variable names a local address, the endpoint is replaced by that address with plain
 * local HTTP allowed. The public key is then also replaced if its own variable is set.
 */
#include "aggiornamento/avvio.hpp"

#include <cstdlib>

#include "aggiornamento/rete.hpp"

namespace velmasta::aggiornamento {

ImpostazioniAggiornatore impostazioni_di_avvio(std::string endpoint, std::string chiave_pubblica,
                                               std::string versione_attuale,
                                               std::filesystem::path programma, bool automazione) {
  ImpostazioniAggiornatore i;
  i.endpoint = std::move(endpoint);
  i.chiave_pubblica = std::move(chiave_pubblica);
  i.versione_attuale = std::move(versione_attuale);
  i.programma = std::move(programma);
  // Outside automation the environment is not read at all.
  const char* indirizzo = automazione ? std::getenv(VARIABILE_INDIRIZZO) : nullptr;
  if (indirizzo != nullptr && indirizzo_locale(indirizzo)) {
    i.endpoint = indirizzo;
    i.http_locale = true;
    if (const char* chiave = std::getenv(VARIABILE_CHIAVE)) i.chiave_pubblica = chiave;
  }
  return i;
}

}  // namespace velmasta::aggiornamento
