/*
 * Walks each side of a move down from its root, keeping one CartellaRadice per side and replacing
 * it when the root path or its create flag changes. Both walks share one retry: when descriptors
 * run out, this side's folders and the other side's are let go, but the other side's held folder
 * stays, and the walk runs once more.
 */
#include "organizer/cartelle_aperte.hpp"

#include <cerrno>

namespace velmasta::organizer {

template <class Cammino>
fs::EsitoCatena LatiMossa::cammina(Lato lato, const std::string& radice, bool crea_radice,
                                   Cammino&& cammino) {
  Parte& questa = parti_[lato];
  Parte& altra = parti_[1 - lato];
  if (!questa.radice || questa.radice->percorso() != radice ||
      questa.radice->crea_se_manca() != crea_radice) {
    questa.radice.emplace(radice, crea_radice);
  }
  auto esito = cammino(*questa.radice);
  // Only running out of descriptors earns a retry; any other interrupted walk returns as it is.
  if (esito.catena == fs::Catena::Interrotta &&
      (esito.errore == EMFILE || esito.errore == ENFILE)) {
    questa.radice->lascia();
    // The other side's last folder may be in use by the move under way, whichever side walks
    // first: it stays open.
    if (altra.radice) altra.radice->lascia(altra.tenuta);
    esito = cammino(*questa.radice);
  }
  // Only a ready walk's folder is remembered as held, so a failed walk leaves nothing for the
  // other side's retry to spare.
  questa.tenuta = esito.catena == fs::Catena::Pronta ? esito.cartella : -1;
  return esito;
}

fs::EsitoCatena LatiMossa::cartella_di(fs::OperazioniFile& ops, Lato lato,
                                       const std::string& radice, bool crea_radice,
                                       const Pezzi& pezzi, bool crea,
                                       const fs::CartellaCreata& creata) {
  return cammina(lato, radice, crea_radice,
                 [&](CartellaRadice& r) { return r.cartella_di(ops, pezzi, crea, creata); });
}

fs::EsitoCatena LatiMossa::cartella(fs::OperazioniFile& ops, Lato lato, const std::string& radice,
                                    bool crea_radice, const std::vector<std::string>& nomi,
                                    bool crea, const fs::CartellaCreata& creata) {
  return cammina(lato, radice, crea_radice,
                 [&](CartellaRadice& r) { return r.cartella(ops, nomi, crea, creata); });
}

std::optional<std::uint64_t> LatiMossa::volume(fs::OperazioniFile& ops, Lato lato,
                                               const fs::EsitoCatena& catena) {
  auto& radice = parti_[lato].radice;
  // With no root yet on that side, the device already carried by the walk's result is used.
  return radice ? radice->volume(ops, catena) : catena.volume;
}

}  // namespace velmasta::organizer
