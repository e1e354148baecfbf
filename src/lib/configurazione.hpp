#pragma once

// The built-in configuration: identity, the one window, the bundle's icons, the updater's
// settings and the default window icon. Nothing of it is read from disk.

#include <array>
#include <cstdint>
#include <string_view>

namespace velmasta::lib {

inline constexpr std::string_view NOME_PRODOTTO = "Velmasta";
// A second build with a newer version serves the end-to-end test of the self-update.
#ifndef VELMASTA_VERSIONE
#define VELMASTA_VERSIONE "1.0.6"
#endif
inline constexpr std::string_view VERSIONE = VELMASTA_VERSIONE;
inline constexpr std::string_view IDENTIFICATORE = "com.velmasta.app";

struct Finestra {
  std::string_view etichetta;
  std::string_view indirizzo;  // an entry of the embedded assets
  std::string_view titolo;
  double larghezza, altezza;
  double larghezza_minima, altezza_minima;
  bool visibile;  // created hidden: start-up shows it unless "--hidden"
  bool ridimensionabile;
};

inline constexpr Finestra FINESTRA_PRINCIPALE{"main", "index.html", NOME_PRODOTTO, 1000.0, 700.0,
                                              820.0,  580.0,        false,         true};

// The page that `npm run dev` serves from ui/: only a build made with the option
// VELMASTA_PAGINA_SVILUPPO loads it, and every other build refuses it like any remote page.
inline constexpr std::string_view INDIRIZZO_SVILUPPO = "http://127.0.0.1:1420/";

inline constexpr std::array<std::string_view, 5> ICONE_PACCHETTO = {
    "icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
    "icons/icon.ico"};

// The updater: the one manifest address; the verification key is the project's own.
inline constexpr std::string_view INDIRIZZO_AGGIORNAMENTI =
    "https://updates.velmasta.app/latest.json";
// The Base64 text of the minisign public-key file that every update must be signed with.
inline constexpr std::string_view CHIAVE_AGGIORNAMENTI =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgRUM2RTM2RDZFM0M1N0YyRQpSV1F1ZjhYajFqWn"
    "U3UG1NYzFjV05YcWlFdmllcmFnY0dqWUhPY3RrdG5OU3IxakF3c250QlFTMgo=";

// 16 x 16 pixels, 8-bit RGBA, rows top to bottom; also the tray icon.
inline constexpr int LATO_ICONA = 16;
extern const std::array<std::uint8_t, 1024> ICONA_PREDEFINITA;

}  // namespace velmasta::lib
