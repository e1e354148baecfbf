/*
 * Installs the production hooks on the application: the credential lookup reads environment or
 * data folder, and the assistant factory builds a model client from that credential.
 */
#include "claude/servizi.hpp"

#include "claude/cliente.hpp"
#include "claude/credenziale.hpp"

namespace velmasta::claude {

void collega_servizi_modello(Applicazione& app) {
  app.credenziale = [](const std::filesystem::path& cartella_dati) {
    return fornisci_credenziale(cartella_dati);
  };
  app.crea_assistente = [](const std::string& credenziale) -> std::unique_ptr<Assistente> {
    return std::make_unique<ClienteClaude>(crea_cliente_claude(credenziale));
  };
}

}  // namespace velmasta::claude
