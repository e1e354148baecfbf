#include "platform/spostamento_sicuro.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <optional>

#include "platform/file.hpp"

namespace velmasta::fs {

bool libero(OperazioniFile& ops, const stdfs::path& p) {
  auto m = ops.stato(p, false);
  return !m && m.error() == ENOENT;
}

namespace {

// The errors by which a file system says it cannot do what was asked, rather than that it
// failed at it.
bool non_supportato(int e) { return e == EINVAL || e == ENOSYS || e == ENOTSUP; }

// Where hard links are missing: the link call refuses with one of these.
bool senza_collegamenti(int e) { return e == EPERM || e == ENOTSUP || e == ENOSYS || e == EMLINK; }

}  // namespace

EsitoOs<Posto> rinomina_esclusiva(OperazioniFile& ops, const stdfs::path& da,
                                  const stdfs::path& a) {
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

  // Some removable file systems have neither: the check leaves only a tiny window.
  if (!libero(ops, a)) return Posto::Occupato;
  if (auto s = ops.rinomina(da, a); !s) return errore_numero(s.error());
  return Posto::Fatto;
}

EsitoOs<void> crea_cartelle_mancanti(OperazioniFile& ops, const stdfs::path& cartella) {
  auto m = ops.stato(cartella, true);
  if (m) {
    if (m->tipo == TipoVoce::Cartella) return {};
    return errore_numero(EEXIST);
  }
  if (m.error() != ENOENT) return errore_numero(m.error());
  stdfs::path padre = cartella.parent_path();
  if (!padre.empty() && padre != cartella) {
    if (auto r = crea_cartelle_mancanti(ops, padre); !r) return r;
  }
  auto c = ops.crea_cartella(cartella);
  if (c || c.error() != EEXIST) return c;
  // Made by someone else meanwhile: fine when it is a folder.
  auto dopo = ops.stato(cartella, true);
  if (dopo && dopo->tipo == TipoVoce::Cartella) return {};
  return c;
}

EsitoOs<void> sincronizza_cartella(OperazioniFile& ops, const stdfs::path& cartella) {
  auto fd = ops.apri_cartella(cartella.empty() ? stdfs::path(".") : cartella);
  if (!fd) return errore_numero(fd.error());
  DescrittoreAperto aperto(ops, *fd);
  auto r = ops.sincronizza(aperto.get());
  if (!r && r.error() != EINVAL) return r;
  return {};
}

EsitoCatena prepara_cartelle(OperazioniFile& ops, const stdfs::path& radice,
                             const std::vector<std::string>& nomi,
                             const std::function<void(const stdfs::path&)>& creata) {
  auto fd = ops.apri_cartella(radice);
  if (!fd) return {Catena::Interrotta, fd.error()};
  std::optional<DescrittoreAperto> livello;
  livello.emplace(ops, *fd);
  stdfs::path percorso = radice;
  for (const auto& nome : nomi) {
    percorso /= nome;
    auto sotto = ops.apri_sottocartella(livello->get(), nome);
    if (!sotto && sotto.error() == ENOENT) {
      auto c = ops.crea_sottocartella(livello->get(), nome);
      if (c) {
        creata(percorso);
      } else if (c.error() != EEXIST) {
        return {Catena::Interrotta, c.error()};
      }
      sotto = ops.apri_sottocartella(livello->get(), nome);
    }
    if (!sotto) {
      if (sotto.error() == ELOOP) return {Catena::Collegamento};
      auto m = ops.stato(percorso, false);
      if (m && m->tipo == TipoVoce::Collegamento) return {Catena::Collegamento};
      return {Catena::Interrotta, sotto.error()};
    }
    livello.emplace(ops, *sotto);
  }
  return {Catena::Pronta};
}

namespace {

std::unexpected<std::string> copia_fallita(int e) {
  return errore("copia fallita: " + errore_os(e));
}

// Removes a file this call made, unless it was handed over.
class FileProvvisorio {
 public:
  FileProvvisorio(OperazioniFile& ops, stdfs::path p) : ops_(ops), p_(std::move(p)) {}
  FileProvvisorio(const FileProvvisorio&) = delete;
  FileProvvisorio& operator=(const FileProvvisorio&) = delete;
  ~FileProvvisorio() {
    if (!consegnato_) (void)ops_.elimina(p_);
  }
  const stdfs::path& percorso() const { return p_; }
  void consegna() { consegnato_ = true; }

 private:
  OperazioniFile& ops_;
  stdfs::path p_;
  bool consegnato_ = false;
};

struct Creato {
  stdfs::path percorso;
  int fd;
};

// The new temporary file, under the agreed name or, when that is taken, under another one
// that the in-flight record hears of first.
Esito<Creato> crea_provvisorio(OperazioniFile& ops, const stdfs::path& provvisorio,
                               TracciaCopia& traccia) {
  stdfs::path p = provvisorio;
  for (int tentativo = 0; tentativo < 100; ++tentativo) {
    if (tentativo > 0) {
      p = provvisorio.parent_path() / nome_provvisorio();
      if (auto r = traccia.altro_provvisorio(p); !r) return errore("copia fallita: " + r.error());
    }
    auto fd = ops.crea_esclusivo(p);
    if (fd) return Creato{p, *fd};
    if (fd.error() != EEXIST) return copia_fallita(fd.error());
  }
  return copia_fallita(EEXIST);
}

EsitoOs<void> scrivi_tutto(OperazioniFile& ops, int fd, const char* dati, std::size_t quanti) {
  while (quanti > 0) {
    auto n = ops.scrivi(fd, dati, quanti);
    if (!n) return errore_numero(n.error());
    if (*n == 0) return errore_numero(EIO);
    dati += *n;
    quanti -= *n;
  }
  return {};
}

EsitoOs<std::uint64_t> copia_byte(OperazioniFile& ops, int da, int a) {
  std::vector<char> buffer(1 << 20);
  std::uint64_t totale = 0;
  for (;;) {
    auto n = ops.leggi(da, buffer.data(), buffer.size());
    if (!n) return errore_numero(n.error());
    if (*n == 0) return totale;
    if (auto w = scrivi_tutto(ops, a, buffer.data(), *n); !w) return errore_numero(w.error());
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
// have its inode).
void ritira_copia(OperazioniFile& ops, const stdfs::path& a, const Metadati& copia) {
  auto m = ops.stato(a, false);
  if (m && stesso_file(*m, copia)) (void)ops.elimina(a);
}

// The complete copy is in place; the original goes only while its path still names the very
// version copied. After a failed removal the copy is taken back only while that version is
// still there: an original that can no longer be found, or that something else has taken the
// place of, leaves the copy as the file, and the move is done.
Esito<Posto> togli_originale(OperazioniFile& ops, const stdfs::path& da, const stdfs::path& a,
                             const Metadati& origine, const Metadati& copia) {
  auto ora = ops.stato(da, false);
  if (!ora) return Posto::Fatto;
  if (!stessa_versione(*ora, origine)) {
    ritira_copia(ops, a, copia);
    return errore("copia incompleta");
  }
  auto r = ops.elimina(da);
  if (r) return Posto::Fatto;
  auto dopo = ops.stato(da, false);
  if (!dopo || !stessa_versione(*dopo, origine)) return Posto::Fatto;
  ritira_copia(ops, a, copia);
  return errore("originale non rimosso: " + errore_os(r.error()));
}

}  // namespace

std::string nome_provvisorio() {
  static std::atomic<unsigned> contatore{0};
  return ".velmasta-copia-" + std::to_string(::getpid()) + "-" + std::to_string(contatore++);
}

Esito<Posto> copia_verificata(OperazioniFile& ops, const stdfs::path& da, const stdfs::path& a,
                              const stdfs::path& provvisorio_scelto, TracciaCopia& traccia) {
  auto fd_sorgente = ops.apri_lettura(da);
  if (!fd_sorgente) return copia_fallita(fd_sorgente.error());
  DescrittoreAperto sorgente(ops, *fd_sorgente);
  auto origine = ops.stato_aperto(sorgente.get());
  if (!origine) return copia_fallita(origine.error());
  if (origine->tipo != TipoVoce::File) return copia_fallita(EINVAL);

  auto creato = crea_provvisorio(ops, provvisorio_scelto, traccia);
  if (!creato) return errore(creato.error());
  FileProvvisorio provvisorio(ops, creato->percorso);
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
  auto posto = rinomina_esclusiva(ops, provvisorio.percorso(), a);
  if (!posto) return copia_fallita(posto.error());
  if (*posto == Posto::Occupato) return Posto::Occupato;
  provvisorio.consegna();
  // The copy must be on disk before the only other copy goes.
  (void)sincronizza_cartella(ops, a.parent_path());
  return togli_originale(ops, da, a, *origine, *scritta);
}

}  // namespace velmasta::fs
