#pragma once

// Shell commands: the page's calls named "plugin:<facility>|<command>" that the permission
// test allowed are answered by handlers registered here by their full name. A facility adds
// its handlers in its own file, one line each:
//
//   VELMASTA_FACOLTA("plugin:updater|check", controlla_aggiornamento);
//
// with `void controlla_aggiornamento(const ChiamataFacolta& c, lib::Rispondi rispondi)`.
// The handler runs on the main loop. It gets the call's arguments, the grants that allowed the
// call and the permission table (for scopes: `lib::ammesso_dal_campo`), and the shell (window,
// web view, application handle). Everything in `c` is valid only during the call: copy what
// is kept. It answers exactly once through `rispondi`, the compact JSON text of the result or
// an error text, at once or later and from any thread; the reply reaches the page on the main
// loop. An exception escaping the handler is answered as "errore interno: {}". A granted name
// without a handler is answered "Command {} not found".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "lib/comandi.hpp"
#include "lib/permessi.hpp"
#include "shell/contesto.hpp"

namespace velmasta::shell {

struct ChiamataFacolta {
  ContestoShell& shell;
  const json::Valore& args;
  const std::vector<lib::CommandGrant>& concessioni;
  const lib::PermissionTable& tabella;
};

using GestoreFacolta = std::function<void(const ChiamataFacolta&, lib::Rispondi)>;

// Registers a handler (at static initialisation); false when the name has one already.
bool registra_facolta(std::string nome, GestoreFacolta gestore);

// The handler of a full name, or null.
const GestoreFacolta* trova_facolta(std::string_view nome);

// Reply helpers for handlers.
lib::Risposta risposta_valore(const json::Valore& valore);

}  // namespace velmasta::shell

#define VELMASTA_FACOLTA_CONCAT2(a, b) a##b
#define VELMASTA_FACOLTA_CONCAT(a, b) VELMASTA_FACOLTA_CONCAT2(a, b)
#define VELMASTA_FACOLTA(nome, gestore)                                                       \
  [[maybe_unused]] static const bool VELMASTA_FACOLTA_CONCAT(facolta_registrata_, __LINE__) = \
      ::velmasta::shell::registra_facolta(nome, gestore)
