#pragma once

// Start at login on Linux: an XDG autostart entry of this user that starts the program with
// "--hidden".

#include <filesystem>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::avvio_login {

// $XDG_CONFIG_HOME/autostart/com.velmasta.app.desktop; ~/.config when XDG_CONFIG_HOME is unset
// or not absolute.
Esito<std::filesystem::path> file_voce_avvio();

// One argument of an Exec= value: quoted, with the quoting escapes and then the escapes of a
// string value, and a literal percent sign doubled.
std::string argomento_exec(std::string_view argomento);

// The entry that starts `eseguibile` (an absolute path in UTF-8) with "--hidden".
Esito<std::string> testo_voce_avvio(const std::filesystem::path& eseguibile);

// Writes the entry (replacing one that says Hidden=true); removes it; tells whether it exists
// without saying Hidden=true.
Esito<void> abilita(const std::filesystem::path& voce, const std::filesystem::path& eseguibile);
Esito<void> disabilita(const std::filesystem::path& voce);
Esito<bool> abilitato(const std::filesystem::path& voce);

// The facility for this user and the running program.
AvvioAlLogin avvio_al_login_xdg();

}  // namespace velmasta::avvio_login
