/*
 * Wraps a real OperazioniFile so that each call first goes through entra, which counts it by kind,
 * runs any action a test set for that count, and picks the error the call must fail with. Errors
 * are tried in this order: numbered faults, then faults picked by place, then failed disks, then
 * disks without no-replace renames. Only a call with no error reaches the real operations, and
 * then esci tells the after-observer. Places are compared as whole normalised path strings, and an
 * open descriptor's path is read from /proc/self/fd. Looks (stato, stato_aperto) have their
 * Metadati renumbered and altered, and sistema_file answers from marca's marks before asking the
 * real system.
 */
#include "platform/operazioni_finte.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace velmasta::fs {

// The number is relative to the calls made so far. With 3 calls of this kind already made and
// volta 1, call 4 fails, and with sempre so do calls 5 and on. Several faults can be set on one
// kind.
void OperazioniFinte::fallisci(Chiamata c, int codice, int volta, bool sempre) {
  guasti_.insert({c, Guasto{codice, chiamate(c) + volta, sempre}});
}

void OperazioniFinte::fallisci_dove(Chiamata c, int codice,
                                    std::function<bool(const Luogo&)> dove) {
  guasti_dove_.insert({c, GuastoDove{codice, std::move(dove)}});
}

// The action is due at the absolute count chiamate(c) + volta, so it runs on that one call only.
void OperazioniFinte::prima_di(Chiamata c, std::function<void()> azione, int volta) {
  azioni_.insert({c, Azione{std::move(azione), chiamate(c) + volta}});
}

// Roots are kept as plain text and matched against normalised whole paths, so a root given with
// links or "." would never match.
void OperazioniFinte::guasta_disco(const stdfs::path& cartella, int codice) {
  dischi_guasti_.emplace_back(cartella.native(), codice);
}

void OperazioniFinte::rinumera(const stdfs::path& cartella, std::uint64_t volume) {
  rinumerati_.emplace_back(cartella.native(), volume);
}

void OperazioniFinte::altera(const stdfs::path& cartella,
                             std::function<void(const std::string&, Metadati&)> cambia) {
  alterati_.emplace_back(cartella.native(), std::move(cambia));
}

namespace {

// Where an open descriptor is, as the system tells it.
std::string percorso_aperto(int fd) {
  char percorso[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  // readlink writes no terminating NUL, so only n bytes are taken. A failure gives an empty
  // string, and the place is then judged by its name alone.
  auto n = ::readlink(link.c_str(), percorso, sizeof percorso);
  return n > 0 ? std::string(percorso, static_cast<std::size_t>(n)) : std::string();
}

// The place as a whole path, without "." and "..".
std::string percorso_pieno(const Luogo& p) {
  std::error_code ec;
  // A relative name is resolved against the working folder. A name inside an open folder is joined
  // to that folder's path, and the empty name of a descriptor leaves the descriptor's own path.
  const stdfs::path pieno = p.cartella == AT_FDCWD
                                ? stdfs::absolute(p.nome, ec)
                                : stdfs::path(percorso_aperto(p.cartella)) / p.nome;
  std::string testo = pieno.lexically_normal().native();
  // lexically_normal keeps a trailing separator, so "/a/b/" is cut to "/a/b" to compare equal with
  // a root, while "/" is left whole.
  if (testo.size() > 1 && testo.back() == '/') testo.pop_back();
  return testo;
}

bool dentro(const std::string& percorso, const std::string& radice) {
  // The character after the root must be '/', so "/dati2/x" is not inside "/dati". The index is in
  // range because a path that starts with the root and differs from it is longer.
  return percorso == radice || (percorso.starts_with(radice) && percorso[radice.size()] == '/');
}

}  // namespace

int OperazioniFinte::sul_disco(const std::string& percorso) const {
  // When several failed roots hold the path, the first one set by guasta_disco gives the code.
  for (const auto& [radice, codice] : dischi_guasti_) {
    if (dentro(percorso, radice)) return codice;
  }
  return 0;
}

int OperazioniFinte::sul_disco(const Luogo& p) const {
  // Returns early so that no path is worked out, and no readlink made, while no disk has failed.
  if (dischi_guasti_.empty()) return 0;
  return sul_disco(percorso_pieno(p));
}

EsitoOs<Metadati> OperazioniFinte::rinumerato(const Luogo& p, EsitoOs<Metadati> m) const {
  // A failed look, or one made with nothing renumbered or altered, is returned as it came.
  if (!m || (rinumerati_.empty() && alterati_.empty())) return m;
  const std::string percorso = percorso_pieno(p);
  // The innermost folder renumbered counts, as the innermost mount does.
  std::size_t lunghezza = 0;
  for (const auto& [radice, volume] : rinumerati_) {
    // For example, with "/m" renumbered to 7 and "/m/usb" to 9, "/m/usb/f" gets 9 whatever the
    // order they were set in. With >=, the same root set again later overrides the earlier number.
    if (dentro(percorso, radice) && radice.size() >= lunghezza) {
      lunghezza = radice.size();
      m->volume = volume;
    }
  }
  for (const auto& [radice, cambia] : alterati_) {
    // Every matching alteration runs after renumbering, in the order altera set them, each one
    // seeing the changes of those before.
    if (dentro(percorso, radice)) cambia(percorso, *m);
  }
  return m;
}

int OperazioniFinte::chiamate(Chiamata c) const {
  auto it = conteggi_.find(c);
  // A kind never called counts 0, and no entry is added for it.
  return it == conteggi_.end() ? 0 : it->second;
}

int OperazioniFinte::entra(Chiamata c, std::initializer_list<const Luogo*> luoghi) {
  // The count rises before any fault is checked, so a call made to fail still counts toward later
  // numbered faults and actions.
  int n = ++conteggi_[c];
  if (osservatore_) osservatore_(c);
  auto [da, a] = azioni_.equal_range(c);
  for (auto it = da; it != a; ++it) {
    // Actions run even when this same call then fails.
    if (it->second.volta == n) it->second.fai();
  }
  auto [gda, ga] = guasti_.equal_range(c);
  for (auto it = gda; it != ga; ++it) {
    const Guasto& g = it->second;
    // n == volta fires once, and sempre extends it to every later call.
    if (n == g.volta || (g.sempre && n > g.volta)) return g.codice;
  }
  auto [primo, dopo] = guasti_dove_.equal_range(c);
  for (auto it = primo; it != dopo; ++it) {
    for (const Luogo* l : luoghi) {
      // For a rename or a link, either place alone is enough to fail the call.
      if (it->second.dove(*l)) return it->second.codice;
    }
  }
  for (const Luogo* l : luoghi) {
    if (int codice = sul_disco(*l); codice != 0) return codice;
  }
  // Only the no-replace rename gets EINVAL and only the hard link gets EPERM. A plain rename goes
  // through.
  if ((c == Chiamata::Rinomina || c == Chiamata::Collega) && senza_esclusive(luoghi)) {
    return c == Chiamata::Rinomina ? EINVAL : EPERM;
  }
  return 0;
}

bool OperazioniFinte::senza_esclusive(std::initializer_list<const Luogo*> luoghi) const {
  for (const auto& radice : senza_esclusive_) {
    // All places must lie under one same root, so a rename between two separate such roots is let
    // through.
    if (std::all_of(luoghi.begin(), luoghi.end(),
                    [&](const Luogo* l) { return dentro(percorso_pieno(*l), radice); })) {
      return true;
    }
  }
  return false;
}

// `luoghi` is the call's places in parentheses: "(&p)", "(&da, &a)", "()".
#define VELMASTA_LUOGHI(...) \
  { __VA_ARGS__ }
// An error returns before the real call and before esci, so the after-observer sees only calls
// that reached the disk.
#define VELMASTA_FINTA_IN(chiamata, luoghi, ...)                           \
  if (int codice = entra(chiamata, VELMASTA_LUOGHI luoghi); codice != 0) { \
    return errore_numero(codice);                                          \
  }                                                                        \
  auto esito = vere_.__VA_ARGS__;                                          \
  esci(chiamata);                                                          \
  return esito

// A call on an open descriptor: its place is the descriptor itself.
#define VELMASTA_FINTA(chiamata, fd, ...) \
  const Luogo aperto(fd, stdfs::path());  \
  VELMASTA_FINTA_IN(chiamata, (&aperto), __VA_ARGS__)

// Written out rather than through the macro, so that the real result passes through rinumerato.
EsitoOs<Metadati> OperazioniFinte::stato(const Luogo& p, bool segui) {
  if (int codice = entra(Chiamata::Stato, {&p}); codice != 0) return errore_numero(codice);
  auto esito = rinumerato(p, vere_.stato(p, segui));
  esci(Chiamata::Stato);
  return esito;
}

EsitoOs<Metadati> OperazioniFinte::stato_aperto(int fd) {
  const Luogo aperto(fd, stdfs::path());
  // The descriptor's path is looked up, so renumbering and alterations apply to open files too.
  if (int codice = entra(Chiamata::Stato, {&aperto}); codice != 0) return errore_numero(codice);
  auto esito = rinumerato(aperto, vere_.stato_aperto(fd));
  esci(Chiamata::Stato);
  return esito;
}

EsitoOs<void> OperazioniFinte::rinomina_senza_sostituire(const Luogo& da, const Luogo& a) {
  VELMASTA_FINTA_IN(Chiamata::Rinomina, (&da, &a), rinomina_senza_sostituire(da, a));
}

EsitoOs<void> OperazioniFinte::rinomina(const Luogo& da, const Luogo& a) {
  VELMASTA_FINTA_IN(Chiamata::RinominaSemplice, (&da, &a), rinomina(da, a));
}

EsitoOs<void> OperazioniFinte::collega(const Luogo& da, const Luogo& a) {
  VELMASTA_FINTA_IN(Chiamata::Collega, (&da, &a), collega(da, a));
}

EsitoOs<void> OperazioniFinte::elimina(const Luogo& p) {
  VELMASTA_FINTA_IN(Chiamata::Elimina, (&p), elimina(p));
}

EsitoOs<int> OperazioniFinte::crea_esclusivo(const Luogo& p, std::uint32_t permessi) {
  VELMASTA_FINTA_IN(Chiamata::Crea, (&p), crea_esclusivo(p, permessi));
}

EsitoOs<int> OperazioniFinte::apri_lettura(const Luogo& p, bool segui) {
  VELMASTA_FINTA_IN(Chiamata::Apri, (&p), apri_lettura(p, segui));
}

EsitoOs<int> OperazioniFinte::apri_scrittura(const Luogo& p, Apertura apertura,
                                             std::uint32_t permessi) {
  VELMASTA_FINTA_IN(Chiamata::ApriScrittura, (&p), apri_scrittura(p, apertura, permessi));
}

EsitoOs<int> OperazioniFinte::apri_cartella(const Luogo& p, bool segui) {
  VELMASTA_FINTA_IN(Chiamata::Apri, (&p), apri_cartella(p, segui));
}

EsitoOs<std::vector<std::string>> OperazioniFinte::elenca(const Luogo& cartella) {
  VELMASTA_FINTA_IN(Chiamata::Elenca, (&cartella), elenca(cartella));
}

EsitoOs<void> OperazioniFinte::crea_cartella(const Luogo& p, std::uint32_t permessi) {
  VELMASTA_FINTA_IN(Chiamata::CreaCartella, (&p), crea_cartella(p, permessi));
}

EsitoOs<void> OperazioniFinte::rimuovi_cartella(const Luogo& p) {
  VELMASTA_FINTA_IN(Chiamata::RimuoviCartella, (&p), rimuovi_cartella(p));
}

EsitoOs<std::size_t> OperazioniFinte::leggi(int fd, char* dati, std::size_t quanti) {
  VELMASTA_FINTA(Chiamata::Leggi, fd, leggi(fd, dati, quanti));
}

EsitoOs<std::size_t> OperazioniFinte::leggi_in(int fd, char* dati, std::size_t quanti,
                                               std::uint64_t posizione) {
  VELMASTA_FINTA(Chiamata::Leggi, fd, leggi_in(fd, dati, quanti, posizione));
}

EsitoOs<std::size_t> OperazioniFinte::scrivi(int fd, const char* dati, std::size_t quanti) {
  VELMASTA_FINTA(Chiamata::Scrivi, fd, scrivi(fd, dati, quanti));
}

EsitoOs<std::size_t> OperazioniFinte::scrivi_in(int fd, const char* dati, std::size_t quanti,
                                                std::uint64_t posizione) {
  VELMASTA_FINTA(Chiamata::ScriviInPosizione, fd, scrivi_in(fd, dati, quanti, posizione));
}

EsitoOs<void> OperazioniFinte::tronca(int fd, std::uint64_t lunghezza) {
  VELMASTA_FINTA(Chiamata::Tronca, fd, tronca(fd, lunghezza));
}

EsitoOs<void> OperazioniFinte::sincronizza(int fd) {
  VELMASTA_FINTA(Chiamata::Sincronizza, fd, sincronizza(fd));
}

EsitoOs<void> OperazioniFinte::blocca(int fd) { VELMASTA_FINTA(Chiamata::Blocca, fd, blocca(fd)); }

EsitoOs<void> OperazioniFinte::imposta_tempi(int fd, timespec accesso, timespec modifica) {
  VELMASTA_FINTA(Chiamata::Attributi, fd, imposta_tempi(fd, accesso, modifica));
}

EsitoOs<void> OperazioniFinte::imposta_permessi(int fd, std::uint32_t permessi) {
  VELMASTA_FINTA(Chiamata::Attributi, fd, imposta_permessi(fd, permessi));
}

EsitoOs<void> OperazioniFinte::chiudi(int fd) {
  // A descriptor is closed even when the close is made to fail, or the test would leak it.
  int codice = entra(Chiamata::Chiudi);
  // entra was given no places, so failed disks and place faults never fail a close. Only numbered
  // faults can, and esci is then skipped although the real close happened.
  auto r = vere_.chiudi(fd);
  if (codice != 0) return errore_numero(codice);
  esci(Chiamata::Chiudi);
  return r;
}

EsitoOs<SistemaFile> OperazioniFinte::sistema_file(const Luogo& cartella, std::uint64_t volume) {
  if (int codice = entra(Chiamata::Marchio, {&cartella}); codice != 0) {
    return errore_numero(codice);
  }
  // Marks are keyed by the volume argument, so a test can mark the number it gave a disk with
  // rinumera. Unmarked volumes go to the real system.
  auto noto = marchi_.find(volume);
  auto esito = noto != marchi_.end() ? EsitoOs<SistemaFile>(noto->second)
                                     : vere_.sistema_file(cartella, volume);
  esci(Chiamata::Marchio);
  return esito;
}

#undef VELMASTA_FINTA
#undef VELMASTA_FINTA_IN
#undef VELMASTA_LUOGHI

}  // namespace velmasta::fs
