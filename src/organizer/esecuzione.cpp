#include "organizer/esecuzione.hpp"

#include "platform/flag.hpp"
#include "records/diario.hpp"

namespace velmasta::organizer {

json::Valore esito_esecuzione_in_json(const EsitoEsecuzione& e) {
  json::Valore falliti = json::Valore::array();
  for (const auto& f : e.falliti) {
    json::Valore v = json::Valore::object();
    v["path"] = f.path;
    v["errore"] = f.errore;
    falliti.push_back(std::move(v));
  }
  json::Valore v = json::Valore::object();
  v["spostati"] = e.spostati;
  v["falliti"] = std::move(falliti);
  v["id_run"] = e.id_run;
  return v;
}

std::string nuovo_id_run(std::uint64_t creato) {
  return "run-" + std::to_string(creato) + "-" + std::to_string(prossimo_contatore_run());
}

Esito<EsitoEsecuzione> esegui_e_registra(const std::filesystem::path& cartella_dati,
                                         const PianoVelmasto& piano, std::string_view radice,
                                         const std::string& id_run, std::uint64_t creato,
                                         fs::OperazioniFile& ops) {
  // Moves that could never be journalled could never be undone.
  if (auto diario = records::leggi_diario(cartella_dati); !diario) {
    return errore(diario.error());
  }
  auto registro =
      records::apri_registro_esecuzione(cartella_dati, id_run, creato, std::string(radice));
  if (!registro) return errore(registro.error());
  auto in_volo = records::RegistroInVolo::apri(cartella_dati, id_run);
  if (!in_volo) {
    records::elimina_registro(std::move(*registro));
    return errore(in_volo.error());
  }
  EsitoEsecuzione esito = esegui_spostamenti(piano, radice, id_run, *registro, *in_volo, ops);
  // The mover has finished every file: nothing is in flight.
  std::move(*in_volo).elimina();
  records::VoceDiario voce = registro->prendi_voce();
  if (!voce.spostamenti.empty()) {
    // On failure the line journal stays, and the next start adds the run to the journal.
    if (auto r = records::aggiungi_voce_diario(cartella_dati, voce); !r) return errore(r.error());
  }
  records::elimina_registro(std::move(*registro));
  return esito;
}

}  // namespace velmasta::organizer
