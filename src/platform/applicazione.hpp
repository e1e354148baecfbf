#pragma once

// The application handle: the small context every engine operation that needs the shell's
// services receives. The shell fills it with the real services; tests fill it with their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "platform/stato_gestito.hpp"

namespace velmasta {

namespace claude {
class Assistente;
}

// Start at login: the facility's answers, or its error as text.
struct AvvioAlLogin {
  std::function<Esito<void>()> abilita;
  std::function<Esito<void>()> disabilita;
  std::function<Esito<bool>()> abilitato;
};

struct Applicazione {
  // The data folder, resolved at every call; fails with "cartella dati non trovata: {}".
  std::function<Esito<std::filesystem::path>()> cartella_dati;
  // The user's Desktop folder, or none when the platform cannot give it.
  std::function<std::optional<std::filesystem::path>()> cartella_desktop;
  // The desktop notification facility (title, body); its failures are its own business.
  std::function<void(const std::string& titolo, const std::string& corpo)> mostra_notifica;
  // Unix seconds now.
  std::function<std::uint64_t()> orologio;
  // The same clock to the nanosecond: whether a file was touched moments ago needs more than
  // whole seconds.
  std::function<std::chrono::system_clock::time_point()> orologio_preciso = [] {
    return std::chrono::system_clock::now();
  };
  // The service credential, asked for at every organising pass; the error is the supplier's
  // own text. Empty until the model services are connected.
  std::function<Esito<std::string>(const std::filesystem::path& cartella_dati)> credenziale;
  // Makes the model client of one pass from the credential.
  std::function<std::unique_ptr<claude::Assistente>(const std::string& credenziale)>
      crea_assistente;
  // The opener: a file (an absolute path, handed on as a path, never as a command-line word)
  // or a web address, opened with the default program; the error is the opener's text.
  std::function<Esito<void>(const std::filesystem::path& percorso)> apri_percorso;
  std::function<Esito<void>(const std::string& indirizzo)> apri_indirizzo;
  // The file manager: shows the file selected in its folder.
  std::function<Esito<void>(const std::filesystem::path& percorso)> rivela_percorso;
  AvvioAlLogin avvio_al_login;
  // The drive roots that a scan of the whole computer and the search index walk.
  std::function<std::vector<std::string>()> radici_unita;
  // The managed state of the running application, shared by every copy of this handle.
  std::shared_ptr<StatoGestito> stato = std::make_shared<StatoGestito>();
};

// The handle with the platform's real folders, clock, drive roots and start at login, and no
// desktop facilities (notifications, opener, file manager) yet.
Applicazione applicazione_di_sistema();

// Test seam, for the tests, the command driver and the program started with --automation
// only: when VELMASTA_RADICI is set, the drive roots are its colon-separated entries (empty
// ones dropped), so that a walk of the whole computer walks the test's folders.
void radici_da_ambiente(Applicazione& app);

}  // namespace velmasta
