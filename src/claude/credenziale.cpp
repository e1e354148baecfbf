/*
 * Looks up the service credential in a fixed order. A non-blank, valid UTF-8 environment variable
 * wins at once. Otherwise the file "credenziale" in the given data folder is used. That file is
 * refused outright when group or others may read it, and an absent file or a blank first line
 * gives the "missing credential" text. Any other read failure passes the file layer's own error
 * through.
 */
#include "claude/credenziale.hpp"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "base/unicode.hpp"
#include "platform/file.hpp"

namespace velmasta::claude {

namespace {

constexpr std::string_view MANCANTE =
    "Credenziale del servizio mancante: imposta VELMASTA_API_TOKEN o salva la credenziale nel "
    "file «credenziale» della cartella dati.";
constexpr std::string_view ESPOSTA =
    "La credenziale nel file «credenziale» è leggibile da altri utenti: rendila privata (chmod "
    "600).";

// When the status cannot be read, for example because the file is absent, this answers false, so
// the read that follows decides what happens.
bool leggibile_da_altri(const std::filesystem::path& file) {
  using std::filesystem::perms;
  std::error_code ec;
  auto stato = std::filesystem::status(file, ec);
  if (ec) return false;
  return (stato.permissions() & (perms::group_read | perms::others_read)) != perms::none;
}

}  // namespace

Esito<std::string> fornisci_credenziale(const std::filesystem::path& cartella_dati) {
  const char* ambiente = std::getenv("VELMASTA_API_TOKEN");
  // A variable that is set but blank or not valid UTF-8 is ignored, and the file is tried instead.
  if (ambiente != nullptr && unicode::utf8_valido(ambiente) && !unicode::vuoto_o_bianco(ambiente)) {
    return std::string(ambiente);
  }
  const auto file = cartella_dati / "credenziale";
  // Checked before reading, so an exposed secret is not even loaded.
  if (leggibile_da_altri(file)) return errore(std::string(ESPOSTA));
  auto testo = fs::leggi_testo_se_presente(file);
  if (!testo) return errore(testo.error());
  // The outer result failed only on a read error; an empty inner value means there is no file,
  // which is reported as the missing credential.
  if (!*testo) return errore(std::string(MANCANTE));
  std::string_view contenuto = **testo;
  // Only the first line counts, trimmed: "abc \nxyz" gives "abc", and a file with no newline is
  // taken whole before trimming.
  auto riga = unicode::rifila(contenuto.substr(0, contenuto.find('\n')));
  if (riga.empty()) return errore(std::string(MANCANTE));
  return std::string(riga);
}

}  // namespace velmasta::claude
