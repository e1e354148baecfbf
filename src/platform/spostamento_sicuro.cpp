#include "platform/spostamento_sicuro.hpp"

#include <pthread.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>

#include "platform/file.hpp"

namespace velmasta::fs {

bool libero(OperazioniFile& ops, const Luogo& p) {
  auto m = ops.stato(p, false);
  return !m && m.error() == ENOENT;
}

EsitoOs<bool> occupato(OperazioniFile& ops, const Luogo& p) {
  auto m = ops.stato(p, false);
  if (m) return true;
  if (m.error() == ENOENT) return false;
  return errore_numero(m.error());
}

namespace {

// The errors by which a file system says it cannot do what was asked, rather than that it
// failed at it.
bool non_supportato(int e) { return e == EINVAL || e == ENOSYS || e == ENOTSUP; }

// Where hard links are missing: the link call refuses with one of these.
bool senza_collegamenti(int e) { return e == EPERM || e == ENOTSUP || e == ENOSYS || e == EMLINK; }

}  // namespace

EsitoOs<Posto> rinomina_atomica(OperazioniFile& ops, const Luogo& da, const Luogo& a) {
  auto r = ops.rinomina_senza_sostituire(da, a);
  if (r) return Posto::Fatto;
  if (r.error() == EEXIST) return Posto::Occupato;
  if (!non_supportato(r.error())) return errore_numero(r.error());

  auto l = ops.collega(da, a);
  if (l) {
    if (auto u = ops.elimina(da); !u) {
      // The new name is the link just made; the file stays whole at `da`.
      (void)ops.elimina(a);
      return errore_numero(u.error());
    }
    return Posto::Fatto;
  }
  if (l.error() == EEXIST) return Posto::Occupato;
  if (!senza_collegamenti(l.error())) return errore_numero(l.error());
  return errore_numero(ENOTSUP);
}

EsitoOs<Posto> rinomina_esclusiva(OperazioniFile& ops, const Luogo& da, const Luogo& a) {
  auto r = rinomina_atomica(ops, da, a);
  if (r || r.error() != ENOTSUP) return r;
  // Some removable file systems have neither: the check leaves only a tiny window.
  if (!libero(ops, a)) return Posto::Occupato;
  if (auto s = ops.rinomina(da, a); !s) return errore_numero(s.error());
  return Posto::Fatto;
}

namespace {

// A name that stays in the folder it is looked up in.
bool nome_semplice(const std::string& nome) {
  return !nome.empty() && nome != "." && nome != ".." && nome.find('/') == std::string::npos;
}

// Why a level could not be opened without following a link: a link there, nothing there or
// something that is no folder, or the failure.
EsitoCatena non_aperta(OperazioniFile& ops, int sopra, const std::string& nome, int errore) {
  if (errore == ELOOP) return {Catena::Collegamento};
  if (errore == ENOENT) return {Catena::Assente, ENOENT};
  if (errore != ENOTDIR) return {Catena::Interrotta, errore};
  // O_DIRECTORY answers ENOTDIR for a link to a file as for a file: look.
  auto m = ops.stato(Luogo(sopra, nome), false);
  if (!m) {
    return m.error() == ENOENT ? EsitoCatena{Catena::Assente, ENOENT}
                               : EsitoCatena{Catena::Interrotta, m.error()};
  }
  if (m->tipo == TipoVoce::Collegamento) return {Catena::Collegamento};
  if (m->tipo != TipoVoce::Cartella) return {Catena::Assente, ENOTDIR};
  return {Catena::Interrotta, ENOTDIR};
}

}  // namespace

namespace {

// Enough for the folders of a structure, or of the source being walked, and few enough that
// both sides of a move stay well within the descriptors a process may hold.
constexpr std::size_t CARTELLE_TENUTE = 32;

}  // namespace

void Discesa::dimentica(int tenuta) {
  std::erase_if(aperte_, [tenuta](const auto& a) { return a.second.fd.get() != tenuta; });
}

void Discesa::tieni(std::string chiave, Aperta aperta) {
  if (aperte_.size() >= CARTELLE_TENUTE) {
    auto vecchia =
        std::min_element(aperte_.begin(), aperte_.end(),
                         [](const auto& x, const auto& y) { return x.second.uso < y.second.uso; });
    aperte_.erase(vecchia);
  }
  aperte_.insert_or_assign(std::move(chiave), std::move(aperta));
}

EsitoCatena Discesa::livello(OperazioniFile& ops, int sopra, const std::string& chiave,
                             const std::string& nome, const stdfs::path& percorso_radice, bool crea,
                             const CartellaCreata& creata, std::uint32_t permessi) {
  const Luogo qui(sopra, nome);
  if (auto tenuta = aperte_.find(chiave); tenuta != aperte_.end()) {
    auto m = ops.stato(qui, false);
    if (m && m->tipo == TipoVoce::Cartella && m->volume == tenuta->second.volume &&
        m->inode == tenuta->second.inode) {
      tenuta->second.uso = passi_;
      return {Catena::Pronta, 0, tenuta->second.fd.get(), m->volume};
    }
    aperte_.erase(tenuta);
  }
  auto sotto = ops.apri_cartella(qui, false);
  if (!sotto && sotto.error() == ENOENT && crea) {
    auto c = ops.crea_cartella(qui, permessi);
    if (c) {
      if (creata && !creata(percorso_radice / chiave.substr(1))) return {Catena::Fermata};
    } else if (c.error() != EEXIST) {
      return {Catena::Interrotta, c.error()};
    }
    sotto = ops.apri_cartella(qui, false);
  }
  if (!sotto) return non_aperta(ops, sopra, nome, sotto.error());
  DescrittoreAperto aperta(ops, *sotto);
  auto m = ops.stato_aperto(aperta.get());
  if (!m) return {Catena::Interrotta, m.error()};
  const int fd = aperta.get();
  tieni(chiave, {std::move(aperta), m->volume, m->inode, passi_});
  return {Catena::Pronta, 0, fd, m->volume};
}

EsitoCatena Discesa::scendi(OperazioniFile& ops, int radice, const stdfs::path& percorso_radice,
                            const std::vector<std::string>& nomi, bool crea,
                            const CartellaCreata& creata, std::uint32_t permessi) {
  // What was kept hangs from another root.
  if (radice != radice_) aperte_.clear();
  radice_ = radice;
  ++passi_;
  // The root's device is its owner's to tell.
  EsitoCatena sopra{Catena::Pronta, 0, radice, std::nullopt};
  std::string chiave;
  for (const auto& nome : nomi) {
    if (!nome_semplice(nome)) return {Catena::Interrotta, EINVAL};
    chiave += '/';
    chiave += nome;
    auto l = livello(ops, sopra.cartella, chiave, nome, percorso_radice, crea, creata, permessi);
    if (l.catena == Catena::Assente)
      return {Catena::Assente, l.errore, sopra.cartella, sopra.volume};
    if (l.catena != Catena::Pronta) return l;
    sopra = l;
  }
  return sopra;
}

namespace {

std::unexpected<std::string> copia_fallita(int e) {
  return errore("copia fallita: " + errore_os(e));
}

// Removes a file of the copy; one that stays is told.
void togli(OperazioniFile& ops, const Luogo& p, TracciaCopia& traccia) {
  auto r = ops.elimina(p);
  if (!r && r.error() != ENOENT) traccia.copia_rimasta(errore_os(r.error()));
}

// Removes a file this call made, unless it was handed over.
class FileProvvisorio {
 public:
  FileProvvisorio(OperazioniFile& ops, Luogo p, TracciaCopia& traccia)
      : ops_(ops), p_(std::move(p)), traccia_(traccia) {}
  FileProvvisorio(const FileProvvisorio&) = delete;
  FileProvvisorio& operator=(const FileProvvisorio&) = delete;
  ~FileProvvisorio() {
    if (!consegnato_) togli(ops_, p_, traccia_);
  }
  const Luogo& luogo() const { return p_; }
  void consegna() { consegnato_ = true; }

 private:
  OperazioniFile& ops_;
  Luogo p_;
  TracciaCopia& traccia_;
  bool consegnato_ = false;
};

struct Creato {
  Luogo luogo;
  int fd;
};

// The new temporary file, under the agreed name or, when that is taken, under another one
// beside it that the in-flight record hears of first.
Esito<Creato> crea_provvisorio(OperazioniFile& ops, const Luogo& provvisorio,
                               TracciaCopia& traccia) {
  Luogo p = provvisorio;
  for (int tentativo = 0; tentativo < 100; ++tentativo) {
    if (tentativo > 0) {
      p.nome = provvisorio.nome;
      p.nome += "-" + std::to_string(tentativo);
      if (auto r = traccia.altro_provvisorio(p.nome); !r) {
        return errore("copia fallita: " + r.error());
      }
    }
    auto fd = ops.crea_esclusivo(p);
    if (fd) return Creato{std::move(p), *fd};
    if (fd.error() != EEXIST) return copia_fallita(fd.error());
  }
  return copia_fallita(EEXIST);
}

EsitoOs<std::uint64_t> copia_byte(OperazioniFile& ops, int da, int a) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t totale = 0;
  for (;;) {
    auto n = ops.leggi(da, buffer.data(), buffer.size());
    if (!n) return errore_numero(n.error());
    if (*n == 0) return totale;
    if (auto w = scrivi_tutto(ops, a, std::string_view(buffer.data(), *n)); !w) {
      return errore_numero(w.error());
    }
    totale += *n;
  }
}

// Gives the open copy the original's attributes and makes it durable; gives the copy's
// metadata. The copy stays open until the move ends, so that its inode cannot be reused by
// another file meanwhile.
EsitoOs<Metadati> rifinisci_copia(OperazioniFile& ops, const Metadati& origine,
                                  DescrittoreAperto& copia) {
  // Permission bits are best effort: some file systems cannot hold them.
  (void)ops.imposta_permessi(copia.get(), origine.permessi);
  if (auto r = ops.imposta_tempi(copia.get(), origine.accesso, origine.modifica); !r) {
    return errore_numero(r.error());
  }
  if (auto r = ops.sincronizza(copia.get()); !r) return errore_numero(r.error());
  return ops.stato_aperto(copia.get());
}

bool stesso_istante(timespec x, timespec y) {
  return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
}

bool stesso_file(const Metadati& x, const Metadati& y) {
  return x.volume == y.volume && x.inode == y.inode;
}

// The same file, not written or changed in between: a writer still at work changes its size or
// its times, and whatever else touches it changes its change time.
bool stessa_versione(const Metadati& x, const Metadati& y) {
  return stesso_file(x, y) && x.dimensione == y.dimensione &&
         stesso_istante(x.modifica, y.modifica) && stesso_istante(x.cambio, y.cambio);
}

// Takes back the copy, but only while it is still ours (it is still open, so no other file can
// have its inode). A place that cannot be looked at may still hold it.
void ritira_copia(OperazioniFile& ops, const Luogo& a, const Metadati& copia,
                  TracciaCopia& traccia) {
  auto m = ops.stato(a, false);
  if (!m && m.error() != ENOENT) traccia.copia_rimasta(errore_os(m.error()));
  if (m && stesso_file(*m, copia)) togli(ops, a, traccia);
}

// The complete copy is in place; the original goes only while its path still names the very
// version copied. After a failed removal the copy is taken back only while that version is
// still there: an original that can no longer be found, or that something else has taken the
// place of, leaves the copy as the file, and the move is done.
Esito<Posto> togli_originale(OperazioniFile& ops, const Luogo& da, const Luogo& a,
                             const Metadati& origine, const Metadati& copia,
                             TracciaCopia& traccia) {
  auto ora = ops.stato(da, false);
  if (!ora) return Posto::Fatto;
  if (!stessa_versione(*ora, origine)) {
    ritira_copia(ops, a, copia, traccia);
    return errore("copia incompleta");
  }
  auto r = ops.elimina(da);
  if (r) return Posto::Fatto;
  auto dopo = ops.stato(da, false);
  if (!dopo || !stessa_versione(*dopo, origine)) return Posto::Fatto;
  ritira_copia(ops, a, copia, traccia);
  return errore("originale non rimosso: " + errore_os(r.error()));
}

// The folder that holds a place.
Luogo cartella_di(const Luogo& l) {
  stdfs::path sopra = l.nome.parent_path();
  return Luogo(l.cartella, sopra.empty() ? stdfs::path(".") : sopra);
}

}  // namespace

namespace {

// A token of this process, drawn once and again in a child after a fork: with the run's id and
// a count it makes a name no other process makes, whatever became of the machine in between.
std::string questo_processo() {
  static std::atomic<std::uint64_t> token{0};
  static const bool dopo_fork = [] {
    return ::pthread_atfork(nullptr, nullptr, [] { token.store(0); }) == 0;
  }();
  std::uint64_t t = dopo_fork ? token.load() : 0;
  while (t == 0) {
    if (::getrandom(&t, sizeof t, 0) != static_cast<ssize_t>(sizeof t)) {
      t = static_cast<std::uint64_t>(::getpid()) << 32 ^
          static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    if (dopo_fork) token.store(t);
  }
  char esadecimale[17];
  std::snprintf(esadecimale, sizeof esadecimale, "%016llx", static_cast<unsigned long long>(t));
  return esadecimale;
}

}  // namespace

std::string nome_numerato(std::string_view nome, std::uint64_t n) {
  std::string numero = " (" + std::to_string(n) + ")";
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return std::string(nome) + numero;
  return std::string(nome.substr(0, punto)) + numero + std::string(nome.substr(punto));
}

std::string nome_provvisorio(std::string_view id_run) {
  static std::atomic<unsigned> contatore{0};
  return ".velmasta-copia-" + std::string(id_run) + "-" + questo_processo() + "-" +
         std::to_string(contatore++);
}

Esito<Posto> copia_verificata(OperazioniFile& ops, const Luogo& da, const Luogo& a,
                              const Luogo& provvisorio_scelto, TracciaCopia& traccia) {
  auto fd_sorgente = ops.apri_lettura(da, false);
  if (!fd_sorgente) return copia_fallita(fd_sorgente.error());
  DescrittoreAperto sorgente(ops, *fd_sorgente);
  auto origine = ops.stato_aperto(sorgente.get());
  if (!origine) return copia_fallita(origine.error());
  if (origine->tipo != TipoVoce::File) return copia_fallita(EINVAL);

  auto creato = crea_provvisorio(ops, provvisorio_scelto, traccia);
  if (!creato) return errore(creato.error());
  FileProvvisorio provvisorio(ops, creato->luogo, traccia);
  DescrittoreAperto copia(ops, creato->fd);

  auto copiati = copia_byte(ops, sorgente.get(), copia.get());
  if (!copiati) return copia_fallita(copiati.error());
  // Complete only when every byte of one unchanged version arrived: the original as its open
  // handle saw it before and after.
  auto dopo = ops.stato_aperto(sorgente.get());
  if (!dopo || *copiati != origine->dimensione || !stessa_versione(*dopo, *origine)) {
    return errore("copia incompleta");
  }
  auto scritta = rifinisci_copia(ops, *origine, copia);
  if (!scritta) return copia_fallita(scritta.error());
  if (scritta->dimensione != *copiati) return errore("copia incompleta");

  // Named before it can take the target's name: from then on a crash may leave it there.
  if (auto r = traccia.provvisorio_pronto(*scritta); !r)
    return errore("copia fallita: " + r.error());
  auto posto = rinomina_esclusiva(ops, provvisorio.luogo(), a);
  if (!posto) {
    // Where the rename is a hard link and an unlink, the link may be left at the target.
    ritira_copia(ops, a, *scritta, traccia);
    return copia_fallita(posto.error());
  }
  if (*posto == Posto::Occupato) return Posto::Occupato;
  provvisorio.consegna();
  // The copy must be on disk under its name before the only other copy goes.
  if (auto r = sincronizza_cartella(ops, cartella_di(a)); !r) {
    ritira_copia(ops, a, *scritta, traccia);
    return copia_fallita(r.error());
  }
  return togli_originale(ops, da, a, *origine, *scritta, traccia);
}

EsitoOs<Posto> ricopia_esclusiva(OperazioniFile& ops, const Luogo& da, const Luogo& a) {
  auto fd = ops.apri_lettura(da, false);
  if (!fd) return errore_numero(fd.error());
  DescrittoreAperto sorgente(ops, *fd);
  auto origine = ops.stato_aperto(sorgente.get());
  if (!origine) return errore_numero(origine.error());
  auto nuovo = ops.crea_esclusivo(a);
  if (!nuovo) {
    if (nuovo.error() == EEXIST) return Posto::Occupato;
    return errore_numero(nuovo.error());
  }
  EsitoOs<void> fatto;
  {
    DescrittoreAperto copia(ops, *nuovo);
    auto copiati = copia_byte(ops, sorgente.get(), copia.get());
    auto scritta = copiati ? rifinisci_copia(ops, *origine, copia) : errore_numero(copiati.error());
    if (!scritta) {
      fatto = errore_numero(scritta.error());
    } else if (scritta->dimensione != origine->dimensione) {
      fatto = errore_numero(EIO);
    } else {
      fatto = sincronizza_cartella(ops, cartella_di(a));
    }
  }
  if (!fatto) {
    (void)ops.elimina(a);
    return errore_numero(fatto.error());
  }
  if (auto r = ops.elimina(da); !r) return errore_numero(r.error());
  return Posto::Fatto;
}

}  // namespace velmasta::fs
