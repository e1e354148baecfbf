#pragma once

// The updater behind the page's update commands: check the manifest, download and verify an
// update, install it in place of the program file. Each call blocks: callers run it off the
// window thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "aggiornamento/manifesto.hpp"
#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::aggiornamento {

struct ImpostazioniAggiornatore {
  // The manifest's address.
  std::string endpoint;
  // The Base64 text of the minisign public-key file every update must be signed with.
  std::string chiave_pubblica;
  std::string versione_attuale;
  // The program file that an install replaces.
  std::filesystem::path programma;
  std::string piattaforma = piattaforma_corrente();
  // The tests' setting: plain HTTP to 127.0.0.1 as well.
  bool http_locale = false;
  std::uint64_t massimo_manifesto = std::uint64_t{1} << 20;
  std::uint64_t massimo_aggiornamento = std::uint64_t{512} << 20;
  // The whole check, redirects included.
  std::chrono::milliseconds tempo_manifesto{30'000};
  // How long the check or the download may go without receiving a byte.
  std::chrono::milliseconds attesa_massima{30'000};
  fs::OperazioniFile* operazioni = &fs::operazioni_di_sistema();
};

class Aggiornatore {
 public:
  explicit Aggiornatore(ImpostazioniAggiornatore impostazioni);
  ~Aggiornatore();
  Aggiornatore(const Aggiornatore&) = delete;
  Aggiornatore& operator=(const Aggiornatore&) = delete;

  // null when there is no newer version for this platform; otherwise the update's
  // description: {"risorsa", "versione_attuale", "version", "data", "note", "manifesto"}, the
  // handle "risorsa" naming it in the calls below.
  Esito<json::Valore> controlla();
  // Downloads the update beside the program and checks its signature; a download that fails
  // or whose signature does not hold is removed.
  Esito<void> scarica(std::uint32_t risorsa);
  // Puts the downloaded update in place of the program file.
  Esito<void> installa(std::uint32_t risorsa);
  Esito<void> scarica_e_installa(std::uint32_t risorsa);
  // Releases the handle, and with it a download that was not installed.
  Esito<void> chiudi(std::uint32_t risorsa);

 private:
  struct Voce;
  // Runs `azione` on the update named by the handle, one call on it at a time.
  Esito<void> sulla_voce(std::uint32_t risorsa, const std::function<Esito<void>(Voce&)>& azione);
  Esito<void> scarica_voce(Voce& voce);
  Esito<void> installa_voce(Voce& voce);

  ImpostazioniAggiornatore impostazioni_;
  std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<Voce>> voci_;
  std::uint32_t prossima_ = 1;
};

}  // namespace velmasta::aggiornamento
