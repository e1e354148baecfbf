#include "platform/operazioni_finte.hpp"

namespace velmasta::fs {

void OperazioniFinte::fallisci(Chiamata c, int codice, int volta, bool sempre) {
  guasti_.insert({c, Guasto{codice, chiamate(c) + volta, sempre}});
}

void OperazioniFinte::fallisci_dove(Chiamata c, int codice,
                                    std::function<bool(const Luogo&)> dove) {
  guasti_dove_.insert({c, GuastoDove{codice, std::move(dove)}});
}

void OperazioniFinte::prima_di(Chiamata c, std::function<void()> azione, int volta) {
  azioni_.insert({c, Azione{std::move(azione), chiamate(c) + volta}});
}

int OperazioniFinte::chiamate(Chiamata c) const {
  auto it = conteggi_.find(c);
  return it == conteggi_.end() ? 0 : it->second;
}

int OperazioniFinte::entra(Chiamata c, std::initializer_list<const Luogo*> luoghi) {
  int n = ++conteggi_[c];
  if (osservatore_) osservatore_(c);
  auto [da, a] = azioni_.equal_range(c);
  for (auto it = da; it != a; ++it) {
    if (it->second.volta == n) it->second.fai();
  }
  auto [gda, ga] = guasti_.equal_range(c);
  for (auto it = gda; it != ga; ++it) {
    const Guasto& g = it->second;
    if (n == g.volta || (g.sempre && n > g.volta)) return g.codice;
  }
  auto [primo, dopo] = guasti_dove_.equal_range(c);
  for (auto it = primo; it != dopo; ++it) {
    for (const Luogo* l : luoghi) {
      if (it->second.dove(*l)) return it->second.codice;
    }
  }
  return 0;
}

// `luoghi` is the call's places in parentheses: "(&p)", "(&da, &a)", "()".
#define VELMASTA_LUOGHI(...) \
  { __VA_ARGS__ }
#define VELMASTA_FINTA_IN(chiamata, luoghi, ...)                           \
  if (int codice = entra(chiamata, VELMASTA_LUOGHI luoghi); codice != 0) { \
    return errore_numero(codice);                                          \
  }                                                                        \
  auto esito = vere_.__VA_ARGS__;                                          \
  esci(chiamata);                                                          \
  return esito

#define VELMASTA_FINTA(chiamata, ...) VELMASTA_FINTA_IN(chiamata, (), __VA_ARGS__)

EsitoOs<Metadati> OperazioniFinte::stato(const Luogo& p, bool segui) {
  VELMASTA_FINTA_IN(Chiamata::Stato, (&p), stato(p, segui));
}

EsitoOs<Metadati> OperazioniFinte::stato_aperto(int fd) {
  VELMASTA_FINTA(Chiamata::Stato, stato_aperto(fd));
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
  VELMASTA_FINTA(Chiamata::Leggi, leggi(fd, dati, quanti));
}

EsitoOs<std::size_t> OperazioniFinte::leggi_in(int fd, char* dati, std::size_t quanti,
                                               std::uint64_t posizione) {
  VELMASTA_FINTA(Chiamata::Leggi, leggi_in(fd, dati, quanti, posizione));
}

EsitoOs<std::size_t> OperazioniFinte::scrivi(int fd, const char* dati, std::size_t quanti) {
  VELMASTA_FINTA(Chiamata::Scrivi, scrivi(fd, dati, quanti));
}

EsitoOs<std::size_t> OperazioniFinte::scrivi_in(int fd, const char* dati, std::size_t quanti,
                                                std::uint64_t posizione) {
  VELMASTA_FINTA(Chiamata::ScriviInPosizione, scrivi_in(fd, dati, quanti, posizione));
}

EsitoOs<void> OperazioniFinte::tronca(int fd, std::uint64_t lunghezza) {
  VELMASTA_FINTA(Chiamata::Tronca, tronca(fd, lunghezza));
}

EsitoOs<void> OperazioniFinte::sincronizza(int fd) {
  VELMASTA_FINTA(Chiamata::Sincronizza, sincronizza(fd));
}

EsitoOs<void> OperazioniFinte::blocca(int fd) { VELMASTA_FINTA(Chiamata::Blocca, blocca(fd)); }

EsitoOs<void> OperazioniFinte::imposta_tempi(int fd, timespec accesso, timespec modifica) {
  VELMASTA_FINTA(Chiamata::Attributi, imposta_tempi(fd, accesso, modifica));
}

EsitoOs<void> OperazioniFinte::imposta_permessi(int fd, std::uint32_t permessi) {
  VELMASTA_FINTA(Chiamata::Attributi, imposta_permessi(fd, permessi));
}

EsitoOs<void> OperazioniFinte::chiudi(int fd) {
  // A descriptor is closed even when the close is made to fail, or the test would leak it.
  int codice = entra(Chiamata::Chiudi);
  auto r = vere_.chiudi(fd);
  if (codice != 0) return errore_numero(codice);
  esci(Chiamata::Chiudi);
  return r;
}

#undef VELMASTA_FINTA
#undef VELMASTA_FINTA_IN
#undef VELMASTA_LUOGHI

}  // namespace velmasta::fs
