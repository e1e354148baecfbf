#include "organizer/esecuzione.hpp"

#include <cerrno>

#include "organizer/cartelle_sicure.hpp"
#include "organizer/pezzi_percorso.hpp"
#include "platform/file.hpp"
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

namespace {

// Enough for any number of names taken between the choice and the creation.
constexpr int TENTATIVI_NOME = 1000;

Esito<records::RegistroEsecuzione> apri_registro_nuovo(const std::filesystem::path& cartella_dati,
                                                       std::string_view radice,
                                                       std::uint64_t creato,
                                                       fs::OperazioniFile& ops) {
  for (int i = 0; i < TENTATIVI_NOME; ++i) {
    auto id_run = nuovo_id_run(cartella_dati, creato, ops);
    if (!id_run) return errore(id_run.error());
    auto registro =
        records::apri_registro_esecuzione(cartella_dati, *id_run, creato, std::string(radice), ops);
    if (!registro) return errore(registro.error());
    if (*registro) return std::move(**registro);
  }
  return errore(fs::errore_os(EEXIST));
}

}  // namespace

Esito<EsitoEsecuzione> esegui_e_registra(const std::filesystem::path& cartella_dati,
                                         const PianoVelmasto& piano, std::string_view radice,
                                         const std::vector<std::string>& sorgenti,
                                         std::uint64_t creato, fs::OperazioniFile& ops) {
  // Undo walks down from the root by its pieces: one that climbs, or a relative one, could
  // never be walked back.
  if (!pezzi_assoluti(radice)) return errore(DESTINAZIONE_NON_SICURA);
  // Moves that could never be journalled could never be undone.
  if (auto diario = records::leggi_diario(cartella_dati, ops); !diario) {
    return errore(diario.error());
  }
  auto registro = apri_registro_nuovo(cartella_dati, radice, creato, ops);
  if (!registro) return errore(registro.error());
  const std::string id_run = registro->voce().id_run;
  auto in_volo = records::RegistroInVolo::apri(cartella_dati, id_run, ops);
  if (!in_volo) {
    records::elimina_registro(std::move(*registro));
    return errore(in_volo.error());
  }
  EsitoEsecuzione esito =
      esegui_spostamenti(piano, radice, sorgenti, id_run, *registro, *in_volo, ops);
  records::VoceDiario voce = registro->prendi_voce();
  if (!voce.spostamenti.empty()) {
    // On failure both files stay: the next start settles the last move and adds the run.
    if (auto r = records::aggiungi_voce_diario(cartella_dati, voce, ops); !r) {
      return errore(r.error());
    }
  }
  // Only now is every move of the run in "diario.json".
  std::move(*in_volo).elimina();
  records::elimina_registro(std::move(*registro));
  return esito;
}

}  // namespace velmasta::organizer
