/*
 * Keeps an open descriptor on a root folder, walks down from it through Discesa, and judges from a
 * walk's result whether a place's disk is there. The first walk opens the root, making it first
 * when asked; later walks reuse fd_ until lascia closes it. volume and disco_della_cartella read
 * the result of a walk from the same root, so they follow cartella_di or cartella.
 */
#include "platform/cartella_radice.hpp"

#include <cerrno>
#include <utility>

namespace velmasta::fs {

CartellaRadice::CartellaRadice(std::string percorso, bool crea_se_manca)
    : percorso_(std::move(percorso)), crea_se_manca_(crea_se_manca) {
  // livelli_ counts the root's own pieces so that cartella_di can skip them; a root whose pieces
  // cannot be taken keeps 0.
  if (auto p = pezzi_assoluti(percorso_)) livelli_ = p->size();
}

EsitoCatena CartellaRadice::apri(OperazioniFile& ops, const CartellaCreata& creata) {
  // Creation is tried only when the root is not there. creata hears of it only when the creation
  // result is true, and a false answer from creata stops the walk as Fermata.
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
  // The pieces must go below the root. For example, with root /a/b (2 pieces), pieces a,b,c,f give
  // nomi {c}, pieces a,b,f give {} (the root itself), and pieces a,b fail with EINVAL.
  if (pezzi.size() <= livelli_) return {Catena::Interrotta, EINVAL};
  std::vector<std::string> nomi(pezzi.begin() + static_cast<std::ptrdiff_t>(livelli_),
                                pezzi.end() - 1);
  return cartella(ops, nomi, crea, creata);
}

EsitoCatena CartellaRadice::cartella(OperazioniFile& ops, const std::vector<std::string>& nomi,
                                     bool crea, const CartellaCreata& creata) {
  if (!fd_) {
    // Only a ready open goes on to the descent; Fermata or Interrotta is handed back as the walk's
    // result.
    if (auto aperta = apri(ops, creata); aperta.catena != Catena::Pronta) return aperta;
  }
  return discesa_.scendi(ops, fd_->get(), percorso_, nomi, crea, creata);
}

void CartellaRadice::lascia(int tenuta) {
  discesa_.dimentica(tenuta);
  // The root's descriptor survives only when it is the folder still in use; otherwise it and its
  // cached device go, and the next walk reopens the root.
  if (fd_ && fd_->get() != tenuta) {
    fd_.reset();
    volume_.reset();
  }
}

std::optional<std::uint64_t> CartellaRadice::volume(OperazioniFile& ops,
                                                    const EsitoCatena& catena) {
  // A device the walk already carries wins. Otherwise only the root itself can be looked at, once,
  // with the result cached in volume_.
  if (catena.volume) return catena.volume;
  if (!fd_ || catena.cartella != fd_->get()) return std::nullopt;
  if (!volume_) {
    auto m = ops.stato_aperto(fd_->get());
    if (!m) return std::nullopt;
    volume_ = m->volume;
  }
  return volume_;
}

namespace {

// The nearest folder above a root that is gone, reached as the root is (links followed), with
// its device; none when a look fails.
std::optional<std::pair<std::string, std::uint64_t>> cartella_sopra(OperazioniFile& ops,
                                                                    std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  // Climbs one component at a time, going on past any component that is missing or is no folder;
  // any other failure gives none. For example, for /mnt/usb/x with /mnt/usb gone, it looks at
  // /mnt/usb, then at /mnt.
  while (p != "/") {
    auto barra = p.rfind('/');
    if (barra == std::string::npos) return std::nullopt;
    // Cutting the first slash at index 1 leaves "/" rather than an empty string.
    p.erase(barra == 0 ? 1 : barra);
    auto m = ops.stato(p, true);
    if (m && m->tipo == TipoVoce::Cartella) return std::pair{p, m->volume};
    if (!m && m.error() != ENOENT && m.error() != ENOTDIR) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

Disco disco_della_cartella(OperazioniFile& ops, CartellaRadice& radice, const EsitoCatena& catena,
                           const std::optional<std::string>& marchio) {
  // A root that is missing, or has a non-folder on its way, is the one interrupted walk that is
  // still judged; other interruptions and stops are Ignoto.
  const bool radice_assente =
      catena.catena == Catena::Interrotta && (catena.errore == ENOENT || catena.errore == ENOTDIR);
  if (catena.catena != Catena::Pronta && catena.catena != Catena::Assente && !radice_assente) {
    return Disco::Ignoto;
  }
  if (!marchio) return Disco::Presente;
  std::optional<std::pair<Luogo, std::uint64_t>> qui;
  if (radice_assente) {
    if (auto sopra = cartella_sopra(ops, radice.percorso()))
      qui.emplace(sopra->first, sopra->second);
  } else if (auto volume = radice.volume(ops, catena)) {
    // The folder the walk handed back is named by its descriptor with an empty relative path.
    qui.emplace(Luogo(catena.cartella, stdfs::path()), *volume);
  }
  if (!qui) return Disco::Ignoto;
  auto sistema = ops.sistema_file(qui->first, qui->second);
  if (!sistema) return Disco::Ignoto;
  // The file system found must carry exactly the recorded mark; any other mark means the disk is
  // away.
  return sistema->marchio == *marchio ? Disco::Presente : Disco::Via;
}

}  // namespace velmasta::fs
