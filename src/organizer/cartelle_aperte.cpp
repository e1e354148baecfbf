#include "organizer/cartelle_aperte.hpp"

#include <cerrno>

namespace velmasta::organizer {

CartellaRadice::CartellaRadice(std::string percorso, bool crea_se_manca)
    : percorso_(std::move(percorso)), crea_se_manca_(crea_se_manca) {
  if (auto p = pezzi_assoluti(percorso_)) livelli_ = p->size();
}

fs::EsitoCatena CartellaRadice::apri(fs::OperazioniFile& ops, const fs::CartellaCreata& creata) {
  if (crea_se_manca_ && fs::libero(ops, percorso_)) {
    // A failure here shows in the open below.
    if (fs::crea_cartelle_mancanti(ops, percorso_) && creata && !creata(percorso_)) {
      return {fs::Catena::Fermata};
    }
  }
  auto fd = ops.apri_cartella(percorso_);
  if (!fd) return {fs::Catena::Interrotta, fd.error()};
  fd_.emplace(ops, *fd);
  return {fs::Catena::Pronta, 0, *fd};
}

fs::EsitoCatena CartellaRadice::cartella_di(fs::OperazioniFile& ops, const Pezzi& pezzi, bool crea,
                                            const fs::CartellaCreata& creata) {
  if (pezzi.size() <= livelli_) return {fs::Catena::Interrotta, EINVAL};
  std::vector<std::string> nomi(pezzi.begin() + static_cast<std::ptrdiff_t>(livelli_),
                                pezzi.end() - 1);
  return cartella(ops, nomi, crea, creata);
}

fs::EsitoCatena CartellaRadice::cartella(fs::OperazioniFile& ops,
                                         const std::vector<std::string>& nomi, bool crea,
                                         const fs::CartellaCreata& creata) {
  if (!fd_) {
    if (auto aperta = apri(ops, creata); aperta.catena != fs::Catena::Pronta) return aperta;
  }
  return discesa_.scendi(ops, fd_->get(), percorso_, nomi, crea, creata);
}

void CartellaRadice::lascia(int tenuta) {
  discesa_.dimentica(tenuta);
  if (fd_ && fd_->get() != tenuta) fd_.reset();
}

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
  if (esito.catena == fs::Catena::Interrotta &&
      (esito.errore == EMFILE || esito.errore == ENFILE)) {
    questa.radice->lascia();
    // Only a walk to where the file goes has a move under way on the other side.
    if (altra.radice) altra.radice->lascia(lato == Arrivo ? altra.tenuta : -1);
    esito = cammino(*questa.radice);
  }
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

}  // namespace velmasta::organizer
