// The opener facility: web, mail and phone addresses within its scope, and a file shown in
// its folder.

#include <filesystem>

#include "shell/facolta.hpp"

namespace velmasta::shell {
namespace {

// Reads a required key as text through json::come_testo. A missing key and a value that is not
// text both turn into error answers.
Esito<std::string> testo_argomento(const json::Valore& args, const char* chiave) {
  auto it = args.find(chiave);
  if (it == args.end()) return errore(std::string("missing required key ") + chiave);
  auto testo = json::come_testo(*it);
  if (!testo) return errore(testo.error());
  return testo;
}

void rispondi_esito(const Esito<void>& esito, const lib::Rispondi& rispondi) {
  // Success answers the JSON text null, and failure answers its error text.
  rispondi(esito ? Esito<std::string>(std::string("null")) : errore(esito.error()));
}

void apri_indirizzo(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  auto indirizzo = testo_argomento(c.args, "url");
  if (!indirizzo) return rispondi(errore(indirizzo.error()));
  // The address must pass the "url" field of the "opener" scope in the caller's table before
  // anything is opened; a refused address is named in the error.
  if (!lib::ammesso_dal_campo(c.tabella, "opener", "url", *indirizzo)) {
    return rispondi(errore("Not allowed to open url " + *indirizzo));
  }
  if (!c.shell.app.apri_indirizzo) return rispondi(errore("the opener is not available"));
  rispondi_esito(c.shell.app.apri_indirizzo(*indirizzo), rispondi);
}

void rivela(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  auto percorso = testo_argomento(c.args, "path");
  if (!percorso) return rispondi(errore(percorso.error()));
  std::filesystem::path p(*percorso);
  // A relative path such as "docs/a.txt" is refused before it reaches the file manager.
  if (!p.is_absolute()) return rispondi(errore("the path must be absolute: " + *percorso));
  // Each handler checks the app handle's function first, because an empty std::function cannot be
  // called.
  if (!c.shell.app.rivela_percorso) return rispondi(errore("the file manager is not available"));
  rispondi_esito(c.shell.app.rivela_percorso(p), rispondi);
}

}  // namespace

VELMASTA_FACOLTA("plugin:opener|open_url", apri_indirizzo);
VELMASTA_FACOLTA("plugin:opener|reveal_item_in_dir", rivela);

}  // namespace velmasta::shell
