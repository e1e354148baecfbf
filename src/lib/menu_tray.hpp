#pragma once

// The tray menu: its three entries and what each choice does.

#include <array>
#include <functional>
#include <string_view>

#include "platform/applicazione.hpp"

namespace velmasta::lib {

struct VoceMenu {
  std::string_view id;
  std::string_view testo;
};

inline constexpr std::array<VoceMenu, 3> VOCI_MENU_TRAY = {{
    {"apri", "Apri"},
    {"velmasta", "Velmasta adesso"},
    {"esci", "Esci"},
}};

inline constexpr std::string_view SUGGERIMENTO_TRAY = "Velmasta";

// What the shell performs for the menu; each may be empty (then nothing happens).
struct AzioniMenu {
  std::function<void()> mostra_finestra;  // show the window "main" and focus it
  std::function<void(const Applicazione&)> avvia_giro;
  // End the program with exit code 0. While a run or an undo moves files, "Esci" waits for it
  // (uscita.hpp) and this is called from that command's thread right after its reply was
  // handed over: the shell ends the program behind that reply.
  std::function<void()> esci;
};

// The id is compared whole, byte for byte; an unknown id does nothing.
void on_tray_menu_event(const Applicazione& app, std::string_view id, const AzioniMenu& azioni);

}  // namespace velmasta::lib
