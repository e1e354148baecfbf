#pragma once

// The running folder watch: the file-system watcher on the source folders, and the watcher
// thread that feeds its events to the settle logic, checks once per tick and runs an
// organising pass when new files have settled.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "base/esito.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/applicazione.hpp"
#include "sorveglianza/assestamento.hpp"
#include "sorveglianza/canale.hpp"
#include "sorveglianza/osservatore.hpp"

namespace velmasta::sorveglianza {

struct TempiAttesa {
  Durata attesa_stabile;  // how long a new file must keep its size and modification time
  Durata attesa_quiete;   // how long no further new file may have appeared
};

using FunzioneGiro = std::function<Esito<organizer::EsitoEsecuzione>(const Applicazione&)>;
using Orologio = std::function<Istante()>;

// What the watcher thread runs besides the events: the pass and the clock; and a fault for the
// watcher to meet as it adds its watches. Production uses the incremental pass, the steady clock
// and no fault; tests put their own.
struct AgganciOsservatore {
  FunzioneGiro giro;
  Orologio orologio;
  GuastoOsservazione guasto_osservazione = {};
};

// The running watch, kept in SorveglianzaState. It is ended by dropping it, never stopped in
// place: the stop flag is set, then the watcher stops (which closes the event channel); the
// watcher thread is not waited for and ends by itself within a tick, after finishing and
// reporting a pass it may be running.
struct Sorveglianza {
  std::unique_ptr<OsservatoreCartelle> osservatore;
  std::shared_ptr<std::atomic<bool>> stop;
  // The settle state shared with the watcher thread; `ignora_percorsi_fino_a(*stato, ...)`
  // reaches it.
  std::shared_ptr<StatoOsservatore> stato;

  Sorveglianza(std::unique_ptr<OsservatoreCartelle> osservatore,
               std::shared_ptr<std::atomic<bool>> stop, std::shared_ptr<StatoOsservatore> stato);
  Sorveglianza(Sorveglianza&&) noexcept = default;
  // Replacing a watch in place would stop the watcher before setting the flag: end the old
  // one first (reset), then make the new one.
  Sorveglianza& operator=(Sorveglianza&&) = delete;
  ~Sorveglianza();

  // The source folders the watch cannot see now (`StatoOsservatore::non_raggiungibili`).
  // Takes the watch's own lock, so under the SorveglianzaState lock it is the second one.
  std::vector<std::filesystem::path> non_raggiungibili() const;
};

using MittenteEventi = Canale<EventoFile>::Mittente;
using RicevitoreEventi = Canale<EventoFile>::Ricevitore;

// What the watcher thread owns.
struct ContestoOsservatore {
  RicevitoreEventi ricevitore;
  Applicazione app;
  std::vector<std::filesystem::path> cartelle;  // the folders actually watched
  Durata tick;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<StatoOsservatore> stato;
  AgganciOsservatore agganci;
};

// Starts a watch on the folders; the refused ones go to `non_raggiungibili`, and so do those
// where the system's limit on watches left folders unwatched. Fails with
// "non riesco ad avviare la sorveglianza: {}" when the watcher cannot be made, with the first
// refusal "non riesco a sorvegliare «{}»: {}" when every folder is refused, and with
// "nessuna cartella da sorvegliare" when there is none.
Esito<Sorveglianza> avvia_osservatore_cartelle(const std::vector<std::filesystem::path>& cartelle,
                                               const std::filesystem::path& destinazione,
                                               TempiAttesa tempi, Applicazione app,
                                               AgganciOsservatore agganci = {});

// The watcher's handler: an event goes into the channel (a send after the watcher thread has
// ended is dropped); an error of the watcher is discarded.
void inoltra_evento_file(const MittenteEventi& mittente, NotificaFile risultato);

// The watcher thread's body; returns when the watch has ended. Nothing escapes it.
void watch_round_loop(ContestoOsservatore contesto) noexcept;

// A third of the quiet time in whole milliseconds, between 50 ms and 1 s.
Durata calcola_tick(Durata attesa_quiete);

}  // namespace velmasta::sorveglianza
