#include "platform/cartella_radice.hpp"

#include <cerrno>

namespace velmasta::fs {

CartellaRadice::CartellaRadice(std::string percorso, bool crea_se_manca)
    : percorso_(std::move(percorso)), crea_se_manca_(crea_se_manca) {
  if (auto p = pezzi_assoluti(percorso_)) livelli_ = p->size();
}

EsitoCatena CartellaRadice::apri(OperazioniFile& ops, const CartellaCreata& creata) {
  if (crea_se_manca_ && libero(ops, percorso_)) {
    // A failure here shows in the open below.
    if (crea_cartelle_mancanti(ops, percorso_) && creata && !creata(percorso_)) {
      return {Catena::Fermata};
    }
  }
  auto fd = ops.apri_cartella(percorso_);
  if (!fd) return {Catena::Interrotta, fd.error()};
  fd_.emplace(ops, *fd);
  return {Catena::Pronta, 0, *fd};
}

EsitoCatena CartellaRadice::cartella_di(OperazioniFile& ops, const Pezzi& pezzi, bool crea,
                                        const CartellaCreata& creata) {
  if (pezzi.size() <= livelli_) return {Catena::Interrotta, EINVAL};
  std::vector<std::string> nomi(pezzi.begin() + static_cast<std::ptrdiff_t>(livelli_),
                                pezzi.end() - 1);
  return cartella(ops, nomi, crea, creata);
}

EsitoCatena CartellaRadice::cartella(OperazioniFile& ops, const std::vector<std::string>& nomi,
                                     bool crea, const CartellaCreata& creata) {
  if (!fd_) {
    if (auto aperta = apri(ops, creata); aperta.catena != Catena::Pronta) return aperta;
  }
  return discesa_.scendi(ops, fd_->get(), percorso_, nomi, crea, creata);
}

void CartellaRadice::lascia(int tenuta) {
  discesa_.dimentica(tenuta);
  if (fd_ && fd_->get() != tenuta) fd_.reset();
}

}  // namespace velmasta::fs
