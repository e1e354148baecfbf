/*
 * Starts a folder watch and runs its watcher thread. avvia_osservatore_cartelle builds the
 * file-system watcher, whose handler pushes each notification into a channel, and adds every
 * source folder to it. It then detaches a thread that runs CicloOsservatore over the channel's
 * receiving end. Each round waits up to one tick for an event and records it in the shared settle
 * state under that state's lock; once a full tick has passed, it checks the pending files and may
 * run an organising pass. Dropping the Sorveglianza sets the stop flag and then destroys the
 * watcher, and the loop then ends.
 */
#include "sorveglianza/sorveglianza.hpp"

#include <algorithm>
#include <exception>
#include <span>
#include <thread>
#include <utility>

#include "organizer/giro_incrementale.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "sorveglianza/notifiche.hpp"

namespace velmasta::sorveglianza {

namespace stdfs = std::filesystem;

namespace {

// Changes and unreachable folders both become Modificato; gestisci deals with Irraggiungibile
// before it ever uses this kind.
TipoEvento classifica(TipoNotifica tipo) {
  switch (tipo) {
    case TipoNotifica::Creazione:
      return TipoEvento::Creato;
    case TipoNotifica::Rimozione:
      return TipoEvento::Rimosso;
    case TipoNotifica::RinominaDa:
      return TipoEvento::RinominatoDa;
    case TipoNotifica::RinominaA:
    case TipoNotifica::Rinomina:
      return TipoEvento::RinominatoA;
    case TipoNotifica::Modifica:
    case TipoNotifica::Irraggiungibile:
      break;
  }
  return TipoEvento::Modificato;
}

// An empty folder list gives false.
bool sotto_una(const stdfs::path& p, const std::vector<stdfs::path>& cartelle) {
  return std::any_of(cartelle.begin(), cartelle.end(),
                     [&](const stdfs::path& c) { return is_sotto_cartella(p, c); });
}

class CicloOsservatore {
 public:
  explicit CicloOsservatore(ContestoOsservatore& c) : c_(c) {}

  // The first check comes one tick after start. The loop ends when the stop flag is set or when
  // passo reports a closed channel.
  void esegui() noexcept {
    Istante inizio_tick = c_.agganci.orologio();
    while (!c_.stop->load()) {
      try {
        if (!passo(inizio_tick)) return;
      } catch (...) {
        // An unexpected failure spoils one round, never the watch or the process.
      }
    }
  }

 private:
  // One round: an event or a time-out, then the tick's check and maybe the pass. False when
  // the channel is closed.
  bool passo(Istante& inizio_tick) {
    std::optional<EventoFile> evento;
    // Waits at most one tick, so the tick check below still runs when no event comes.
    auto r = c_.ricevitore.ricevi_per(c_.tick, evento);
    if (r == Canale<EventoFile>::Stato::Chiuso) return false;
    if (evento) gestisci(*evento);
    Istante adesso = c_.agganci.orologio();
    // Skips the check when the clock went back or less than a tick has passed; e.g. with a 200 ms
    // tick, 150 ms after the last check this returns at once.
    if (adesso < inizio_tick || adesso - inizio_tick < c_.tick) return true;
    inizio_tick = adesso;
    EsitoControllo esito;
    {
      std::lock_guard blocco(c_.stato->mutex);
      // Only the check holds the shared lock; the pass below runs outside it.
      esito = controlla_in_sospeso(*c_.stato, adesso, lettore_);
    }
    // The due mark lasts across rounds, so a pass held back by VELMASTO_IN_CORSO still runs at a
    // later tick.
    if (esito == EsitoControllo::GiroDovuto) pass_dovuto_ = true;
    // A moving operation under way: the pass waits for a later tick.
    if (!pass_dovuto_ || VELMASTO_IN_CORSO.load()) return true;
    // Cleared before the pass; another pass runs only when a later check asks for one again.
    pass_dovuto_ = false;
    notifica_giro(c_.app, c_.agganci.giro(c_.app));
    return true;
  }

  void gestisci(const EventoFile& evento) {
    Istante t = c_.agganci.orologio();
    TipoEvento tipo = classifica(evento.tipo);
    std::span<const stdfs::path> percorsi = evento.percorsi;
    std::lock_guard blocco(c_.stato->mutex);
    // Unreachable paths only join the status list, each at most once; no settle event is recorded
    // for them.
    if (evento.tipo == TipoNotifica::Irraggiungibile) {
      // Not watched again: the status names it until the watch is started anew.
      auto& elenco = c_.stato->non_raggiungibili;
      for (const auto& p : percorsi) {
        if (std::find(elenco.begin(), elenco.end(), p) == elenco.end()) elenco.push_back(p);
      }
      return;
    }
    // Holds the old name until its new name arrives; a second old name replaces the first.
    if (tipo == TipoEvento::RinominatoDa) {
      nome_precedente_ = percorsi.empty() ? std::nullopt : std::optional(percorsi.front());
      return;
    }
    if (tipo == TipoEvento::RinominatoA) {
      std::optional<stdfs::path> vecchio;
      // With one path, the new name pairs with the held old name, which is used up. With two or
      // more paths, the old name comes first; e.g. {a, b} gives vecchio a and percorsi {b}.
      if (percorsi.size() < 2) {
        vecchio = std::exchange(nome_precedente_, std::nullopt);
      } else {
        vecchio = percorsi.front();
        percorsi = percorsi.subspan(1);
      }
      // A new name with no known old name is dropped.
      if (!vecchio) return;
      // A new name inside the watched folders is no new file, unless it ends a download.
      if (!is_file_temporaneo(*vecchio) && sotto_una(*vecchio, c_.cartelle)) return;
      // The old name was a temporary file or lay outside the watched folders, so the new name
      // counts as a new file.
      tipo = TipoEvento::Creato;
    }
    for (const auto& p : percorsi) registra_evento(*c_.stato, p, t, tipo, lettore_);
  }

  ContestoOsservatore& c_;
  const LettoreFirma lettore_ = leggi_firma_file;
  std::optional<stdfs::path> nome_precedente_;
  bool pass_dovuto_ = false;
};

}  // namespace

Sorveglianza::Sorveglianza(std::unique_ptr<OsservatoreCartelle> osservatore,
                           std::shared_ptr<std::atomic<bool>> stop,
                           std::shared_ptr<StatoOsservatore> stato)
    : osservatore(std::move(osservatore)), stop(std::move(stop)), stato(std::move(stato)) {}

std::vector<stdfs::path> Sorveglianza::non_raggiungibili() const {
  if (!stato) return {};
  std::lock_guard blocco(stato->mutex);
  return stato->non_raggiungibili;
}

Sorveglianza::~Sorveglianza() {
  // The flag is set before the watcher goes, as the header requires; the thread is not waited for.
  if (stop) stop->store(true);
  osservatore.reset();
}

// E.g. 900 ms of quiet gives a 300 ms tick; 60 ms gives 20, raised to 50; 10 s gives 3333, cut to
// 1000.
Durata calcola_tick(Durata attesa_quiete) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(attesa_quiete).count();
  return std::chrono::milliseconds(std::clamp<std::int64_t>(ms / 3, 50, 1000));
}

void inoltra_evento_file(const MittenteEventi& mittente, NotificaFile risultato) {
  // An empty result is dropped, and the outcome of the send is ignored.
  if (risultato) (void)mittente.invia(std::move(*risultato));
}

void watch_round_loop(ContestoOsservatore contesto) noexcept {
  try {
    CicloOsservatore(contesto).esegui();
  } catch (...) {
  }
}

Esito<Sorveglianza> avvia_osservatore_cartelle(const std::vector<stdfs::path>& cartelle,
                                               const stdfs::path& destinazione, TempiAttesa tempi,
                                               Applicazione app, AgganciOsservatore agganci) {
  // The sender goes into the watcher's handler and the receiver goes to the thread, so both ends
  // of the channel are spoken for here.
  auto [mittente, ricevitore] = Canale<EventoFile>::crea();
  auto osservatore = OsservatoreCartelle::crea(
      [m = std::move(mittente)](NotificaFile n) { inoltra_evento_file(m, std::move(n)); },
      std::move(agganci.guasto_osservazione));
  if (!osservatore) return errore("non riesco ad avviare la sorveglianza: " + osservatore.error());

  std::vector<stdfs::path> accettate;
  std::vector<stdfs::path> non_raggiungibili;  // refused, or partly beyond the watch limit
  std::string primo_rifiuto;
  for (const auto& c : cartelle) {
    auto r = (*osservatore)->osserva_ricorsivo(c);
    if (r) {
      accettate.push_back(c);
      // Accepted, but the watch limit left r subfolders unwatched, so the folder is also listed as
      // not seen whole.
      if (*r > 0) non_raggiungibili.push_back(c);
      continue;
    }
    if (primo_rifiuto.empty()) {
      primo_rifiuto = "non riesco a sorvegliare «" + fs::testo_percorso(c) + "»: " + r.error();
    }
    non_raggiungibili.push_back(c);
  }
  // Fails only when no folder was accepted at all; an empty input gets its own message.
  if (accettate.empty()) {
    return errore(cartelle.empty() ? "nessuna cartella da sorvegliare" : primo_rifiuto);
  }

  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto stato =
      std::make_shared<StatoOsservatore>(destinazione, tempi.attesa_stabile, tempi.attesa_quiete);
  // Before the thread starts, which then shares the state under its lock.
  stato->non_raggiungibili = std::move(non_raggiungibili);
  // Missing hooks get the production pass and the steady clock.
  if (!agganci.giro) {
    agganci.giro = [](const Applicazione& app) { return organizer::giro_incrementale(app); };
  }
  if (!agganci.orologio) agganci.orologio = [] { return std::chrono::steady_clock::now(); };
  ContestoOsservatore contesto{std::move(ricevitore),
                               std::move(app),
                               std::move(accettate),
                               calcola_tick(tempi.attesa_quiete),
                               stop,
                               stato,
                               std::move(agganci)};
  try {
    // If the thread cannot start, the watcher is destroyed when this returns, and nothing keeps
    // running.
    std::thread(watch_round_loop, std::move(contesto)).detach();
  } catch (const std::exception& e) {
    return errore(std::string("non riesco ad avviare la sorveglianza: ") + e.what());
  }
  // stop and stato are the same objects the thread's context holds.
  return Sorveglianza(std::move(*osservatore), std::move(stop), std::move(stato));
}

}  // namespace velmasta::sorveglianza
