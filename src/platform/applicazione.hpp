#pragma once

// The application handle: the small context every engine operation that needs the shell's
// services receives. The shell fills it with the real services; tests fill it with their own.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/esito.hpp"

namespace velmasta {

namespace claude {
class Assistente;
}

struct Applicazione {
  // The data folder, resolved at every call; fails with "cartella dati non trovata: {}".
  std::function<Esito<std::filesystem::path>()> cartella_dati;
  // The user's Desktop folder, or none when the platform cannot give it.
  std::function<std::optional<std::filesystem::path>()> cartella_desktop;
  // The desktop notification facility (title, body); its failures are its own business.
  std::function<void(const std::string& titolo, const std::string& corpo)> mostra_notifica;
  // Unix seconds now.
  std::function<std::uint64_t()> orologio;
  // The service credential, asked for at every organising pass; the error is the supplier's
  // own text. Empty until the model services are connected.
  std::function<Esito<std::string>(const std::filesystem::path& cartella_dati)> credenziale;
  // Makes the model client of one pass from the credential.
  std::function<std::unique_ptr<claude::Assistente>(const std::string& credenziale)>
      crea_assistente;
};

// The handle with the platform's real folders and clock and no notification facility.
Applicazione applicazione_di_sistema();

}  // namespace velmasta
