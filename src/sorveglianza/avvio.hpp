#pragma once

// Whether the folder watch runs, and its (re)start.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "organizer/file_in_uso.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::sorveglianza {

// The fixed timings of the watch: a new file must keep its size and modification time for the
// settle time that the pass respects too, and no further new file may have appeared for
// ATTESA_QUIETE, before a pass.
using organizer::ATTESA_STABILE;
inline constexpr std::chrono::seconds ATTESA_QUIETE{3};

// The only way a watch starts or stops. Under the SorveglianzaState lock for its whole run:
// ends the running watch, then starts a new one when the settings and the prerequisites allow
// it (the switch on, not the whole computer, a non-blank source, no destination conflict, code
// 0). Never fails towards the caller: a watcher that cannot start prints
// "sorveglianza non avviata: {}", refused sources "sorveglianza: cartelle non raggiungibili: {}",
// on standard error; everything else is explained by the status command. Callers: start-up,
// `salva_cartelle` and `cambia_sorveglianza` after a successful save, `esegui_piano` after a
// run (still holding VELMASTO_IN_CORSO: the new watch only reads the flag).
void avvia_sorveglianza(const Applicazione& app);

// 0 ready, 1 first configuration missing (no profile, no structure, or a blank destination;
// also when the settings cannot be read), 2 destination changed since the configuration (the
// trimmed texts differ, letter case included), 3 the destination check finds a conflict.
// Only reads files.
std::uint8_t controlla_prerequisiti_sorveglianza(
    const std::filesystem::path& cartella_dati,
    const std::optional<std::filesystem::path>& desktop);

}  // namespace velmasta::sorveglianza
