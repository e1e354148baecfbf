/*
 * Converts the user's profile between its struct, a JSON value and text, reads it from and writes
 * it to the data folder, and renders it as an Italian paragraph. Reading goes from the file's text
 * to a parsed value to the struct, with leggi_profilo_app first resolving the data folder. Writing
 * goes from the struct through profilo_in_json into the store, pretty-printed. The key names
 * written in profilo_in_json and those required by deserializza_profilo_valore must stay
 * identical, or a saved profile stops reading back.
 */
#include "records/profilo.hpp"

#include "platform/file.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

// Writes the same ten keys that deserializza_profilo_valore requires; renaming one here without
// renaming it there makes every saved file fail to load.
json::Valore profilo_in_json(const ProfiloUtente& p) {
  json::Valore v = json::Valore::object();
  v["occupazione"] = p.occupazione;
  v["uso_pc"] = p.uso_pc;
  v["ha_clienti"] = p.ha_clienti;
  v["raggruppa_per"] = p.raggruppa_per;
  v["tipi_file"] = p.tipi_file;
  v["cartelle_pilastro"] = p.cartelle_pilastro;
  v["separa_per_data"] = p.separa_per_data;
  v["dettaglio_cartelle"] = p.dettaglio_cartelle;
  v["lingua_nomi"] = p.lingua_nomi;
  v["escludi"] = p.escludi;
  return v;
}

std::string serializza_profilo(const std::optional<ProfiloUtente>& p) {
  // An absent profile gives the literal JSON text "null", not an empty string or an error.
  return p ? json::scrivi_compatto(profilo_in_json(*p)) : "null";
}

Esito<ProfiloUtente> deserializza_profilo_valore(const json::Valore& v) {
  ProfiloUtente p;
  auto r = json::leggi_oggetto(v, "struct ProfiloUtente",
                               {{"occupazione", json::in(p.occupazione)},
                                {"uso_pc", json::in(p.uso_pc)},
                                {"ha_clienti", json::in(p.ha_clienti)},
                                {"raggruppa_per", json::in(p.raggruppa_per)},
                                {"tipi_file", json::in(p.tipi_file)},
                                {"cartelle_pilastro", json::in(p.cartelle_pilastro)},
                                {"separa_per_data", json::in(p.separa_per_data)},
                                {"dettaglio_cartelle", json::in(p.dettaglio_cartelle)},
                                {"lingua_nomi", json::in(p.lingua_nomi)},
                                {"escludi", json::in(p.escludi)}});
  // On failure p is partly filled and thrown away; only the error goes back.
  if (!r) return errore(r.error());
  return p;
}

Esito<ProfiloUtente> deserializza_profilo_testo(std::string_view testo) {
  return json::leggi_testo<ProfiloUtente>(testo, deserializza_profilo_valore);
}

Esito<std::optional<ProfiloUtente>> leggi_profilo(const stdfs::path& cartella) {
  auto testo = fs::leggi_testo_se_presente(cartella / FILE_PROFILO);
  if (!testo) return errore(testo.error());
  // A missing file is not an error: the result is an empty optional, which serializza_profilo
  // turns into "null".
  if (!*testo) return std::optional<ProfiloUtente>{};
  auto p = deserializza_profilo_testo(**testo);
  if (!p) return errore(p.error());
  return std::optional<ProfiloUtente>(std::move(*p));
}

Esito<std::optional<ProfiloUtente>> leggi_profilo_app(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return leggi_profilo(*dati);
}

Esito<std::string> salva_profilo(const Applicazione& app, ProfiloUtente profilo) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  stdfs::path file = *dati / FILE_PROFILO;
  // Stored pretty-printed, while serializza_profilo replies compact; both carry the same keys.
  auto r = fs::scrivi_store(file, json::scrivi_bello(profilo_in_json(profilo)));
  if (!r) return errore(r.error());
  return fs::testo_percorso(file);
}

namespace {

// Puts ", " only between items: {"a", "b"} gives "a, b", and an empty list gives an empty string.
std::string elenco(const std::vector<std::string>& voci) {
  std::string out;
  for (std::size_t i = 0; i < voci.size(); ++i) {
    if (i > 0) out += ", ";
    out += voci[i];
  }
  return out;
}

}  // namespace

// Leaves escludi out of the description, joins each list with elenco, and turns ha_clienti into
// "sì" or "no".
std::string descrivi_profilo(const ProfiloUtente& p) {
  return "Occupazione: " + p.occupazione + ". Uso del PC: " + p.uso_pc +
         ". Ha clienti: " + (p.ha_clienti ? "sì" : "no") +
         ". Raggruppa per (priorità): " + elenco(p.raggruppa_per) +
         ". Tipi di file principali: " + elenco(p.tipi_file) +
         ". Cartelle pilastro da mantenere: " + elenco(p.cartelle_pilastro) +
         ". Separazione per data: " + p.separa_per_data +
         ". Dettaglio cartelle: " + p.dettaglio_cartelle +
         ". Lingua nomi cartelle: " + p.lingua_nomi + ".";
}

}  // namespace velmasta::records
