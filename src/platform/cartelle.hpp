#pragma once

// The user's folders as the platform gives them.

#include <filesystem>
#include <optional>
#include <string>

#include "base/esito.hpp"

namespace velmasta::cartelle {

inline constexpr const char* IDENTIFICATORE = "com.velmasta.app";

// The user's home folder: $HOME when absolute, else the password database.
std::optional<std::filesystem::path> cartella_home();

// The per-user application data root ($XDG_DATA_HOME, else ~/.local/share); the error is the
// path service's own text.
Esito<std::filesystem::path> radice_dati_utente();

// The data folder: the root joined with the identifier; fails with
// "cartella dati non trovata: {}".
Esito<std::filesystem::path> cartella_dati_utente();

// The XDG user directory DESKTOP, else ~/Desktop when it exists, else none.
std::optional<std::filesystem::path> cartella_desktop_utente();

}  // namespace velmasta::cartelle
