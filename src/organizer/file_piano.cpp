/*
 * Converts the folder structure to and from JSON, and stores it and the pretty form of a plan in
 * the data folder through the platform's store writer. Loading turns every failure into an absent
 * result, so callers cannot tell a missing file from a damaged one. unisci_cartelle merges folder
 * lists, keeping the order of first appearance.
 */
#include "organizer/file_piano.hpp"

#include <string_view>
#include <unordered_set>

#include "platform/file.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

json::Valore struttura_in_json(const Struttura& s) {
  json::Valore v = json::Valore::object();
  v["cartelle"] = s.cartelle;
  v["destinazione"] = s.destinazione;
  v["creato"] = s.creato;
  return v;
}

Esito<Struttura> struttura_da_json(const json::Valore& v) {
  Struttura s;
  auto r = json::leggi_oggetto(v, "struct Struttura",
                               {{"cartelle", json::in(s.cartelle)},
                                {"destinazione", json::in(s.destinazione)},
                                {"creato", json::in(s.creato)}});
  if (!r) return errore(r.error());
  return s;
}

Esito<std::string> salva_piano(const Applicazione& app, const PianoVelmasto& piano) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  stdfs::path file = *dati / FILE_PIANO;
  auto scritto = fs::scrivi_store(file, serializza_piano_esteso(piano));
  // The path is returned only after a successful write.
  if (!scritto) return errore(scritto.error());
  return fs::testo_percorso(file);
}

std::optional<Struttura> carica_struttura(const stdfs::path& cartella_dati) {
  auto testo = fs::leggi_testo_se_presente(cartella_dati / FILE_STRUTTURA);
  // A read error and a missing file (an empty optional inside a success) both end here as absent;
  // a present but unparsable file ends at the next check.
  if (!testo || !*testo) return std::nullopt;
  auto s = json::leggi_testo<Struttura>(**testo, struttura_da_json);
  if (!s) return std::nullopt;
  return std::move(*s);
}

Esito<void> salva_struttura(const stdfs::path& cartella_dati, const Struttura& s) {
  return fs::scrivi_store(cartella_dati / FILE_STRUTTURA, json::scrivi_bello(struttura_in_json(s)));
}

std::vector<std::string> unisci_cartelle(const std::vector<std::string>& esistenti,
                                         const std::vector<std::string>& aggiunte) {
  std::vector<std::string> unite = esistenti;
  // Views into `esistenti` and `aggiunte`, which outlive the set.
  std::unordered_set<std::string_view> presenti(esistenti.begin(), esistenti.end());
  for (const auto& c : aggiunte) {
    if (presenti.insert(c).second) unite.push_back(c);
  }
  return unite;
}

}  // namespace velmasta::organizer
