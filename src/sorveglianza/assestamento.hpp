#pragma once

// The settle logic of the watch: which new files it takes note of, when they have settled so
// that a pass is due, and which paths it disregards for a while. The clock and the reading of
// a file's signature come in as arguments, so that all of it runs without a disk or a clock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "organizer/file_in_uso.hpp"
#include "organizer/routine_shell.hpp"

namespace velmasta::sorveglianza {

using organizer::FirmaFile;
using organizer::is_file_temporaneo;
using organizer::Istante;
using organizer::TabellaIgnorati;
using organizer::TabellaInSospeso;
using organizer::VoceInSospeso;
using Durata = std::chrono::steady_clock::duration;

// The class of a file-system event; only a creation can register a path.
enum class TipoEvento : std::uint8_t {
  Creato = 0,
  Modificato = 1,
  Rimosso = 2,
  RinominatoDa = 3,
  RinominatoA = 4,
};

// What one tick's check found.
enum class EsitoControllo : std::uint8_t { Niente = 0, InAttesa = 1, GiroDovuto = 2 };

// The watch's shared state, one per watch. Every field is guarded by `mutex`. Lock order:
// the `SorveglianzaState` lock before this one, never the reverse.
struct StatoOsservatore {
  StatoOsservatore(std::filesystem::path destinazione, Durata attesa_stabile, Durata attesa_quiete)
      : destinazione(std::move(destinazione)),
        attesa_stabile(attesa_stabile),
        attesa_quiete(attesa_quiete) {}

  std::mutex mutex;
  std::filesystem::path destinazione;  // trimmed; nothing at or under it is registered
  Durata attesa_stabile;               // how long a file must keep its signature
  Durata attesa_quiete;                // how long no file may have been registered
  std::optional<Istante> ultimo_evento;
  TabellaInSospeso in_sospeso;
  TabellaIgnorati ignorati;
  // The source folders the watch cannot see whole: refused at its start, in the order of the
  // sources, then those lost since (removed, moved away, their file system gone) or left
  // partly unwatched by the system's limit, as the watcher thread learns of them.
  std::vector<std::filesystem::path> non_raggiungibili;
};

using LettoreFirma = std::function<std::optional<FirmaFile>(const std::filesystem::path&)>;

// Considers one path of one event; `stato.mutex` must be held.
void registra_evento(StatoOsservatore& stato, const std::filesystem::path& percorso,
                     Istante istante, TipoEvento tipo, const LettoreFirma& lettore_firma);

// The check of one tick; `stato.mutex` must be held. When a pass is due, the files it will
// tidy leave the pending table (those still changing stay) and the last registration is
// forgotten.
EsitoControllo controlla_in_sospeso(StatoOsservatore& stato, Istante adesso,
                                    const LettoreFirma& lettore_firma);

// Events for these paths are disregarded until `scadenza` (an event at the deadline itself
// counts). Takes `stato.mutex` itself: the undo command calls it while it holds the
// `SorveglianzaState` lock, with the steady clock's now plus 30 s, before restoring anything.
void ignora_percorsi_fino_a(StatoOsservatore& stato,
                            const std::vector<std::filesystem::path>& percorsi, Istante scadenza);

// Size and modification time (with its nanoseconds) of a regular file, read without following
// a link; nothing for anything else (a link, a folder, a missing or unreadable path).
std::optional<FirmaFile> leggi_firma_file(const std::filesystem::path& percorso);

// True when `percorso` is `radice` or lies under it, component by component on the host's path
// rules, each component lower-cased.
bool is_sotto_cartella(const std::filesystem::path& percorso, const std::filesystem::path& radice);

}  // namespace velmasta::sorveglianza
