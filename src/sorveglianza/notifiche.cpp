/*
 * Builds the Italian summary of a pass from its moved count and its failures, and sends either
 * that summary or a failure message through records::invia_notifica.
 */
#include "sorveglianza/notifiche.hpp"

#include "records/notifica.hpp"

namespace velmasta::sorveglianza {

// With spostati 3 and two failures the text is "Spostati 3 file nuovi. 2 non spostati (vedi
// Velmasta)."; with nothing moved, only the failure sentence remains.
std::optional<std::string> testo_spostati(const organizer::EsitoEsecuzione& esito) {
  std::uint32_t n = esito.spostati;
  std::size_t c = esito.falliti.size();
  if (n == 0) {
    if (c == 0) return std::nullopt;
    if (c == 1) return "Non ho potuto sistemare un file.";
    return "Non ho potuto sistemare " + std::to_string(c) + " file.";
  }
  std::string testo =
      n == 1 ? "Spostato un file nuovo." : "Spostati " + std::to_string(n) + " file nuovi.";
  if (c == 1) {
    testo += " Uno non è stato spostato (vedi Velmasta).";
  } else if (c > 1) {
    testo += " " + std::to_string(c) + " non spostati (vedi Velmasta).";
  }
  return testo;
}

void notifica_spostati(const Applicazione& app, const organizer::EsitoEsecuzione& esito) {
  if (auto testo = testo_spostati(esito)) records::invia_notifica(app, std::move(*testo));
}

void notifica_giro(const Applicazione& app, const Esito<organizer::EsitoEsecuzione>& esito) {
  if (esito) {
    notifica_spostati(app, *esito);
  } else {
    // The error text follows the fixed sentence.
    records::invia_notifica(app, "Velmasta non è riuscito a completare il giro. " + esito.error());
  }
}

}  // namespace velmasta::sorveglianza
