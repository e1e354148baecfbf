#include "organizer/annullamento.hpp"

#include <algorithm>

#include "organizer/spostamento_file.hpp"
#include "platform/flag.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/in_volo.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

json::Valore esito_annullamento_in_json(const EsitoAnnullamento& e) {
  json::Valore conflitti = json::Valore::array();
  for (const auto& c : e.conflitti) {
    json::Valore v = json::Valore::object();
    v["file"] = c.file;
    v["motivo"] = c.motivo;
    conflitti.push_back(std::move(v));
  }
  json::Valore v = json::Valore::object();
  v["ripristinati"] = e.ripristinati;
  v["conflitti"] = std::move(conflitti);
  return v;
}

namespace {

constexpr const char* OCCUPATA = "posizione originale occupata";

// One move back; nothing when it went back, else the conflict.
std::optional<ConflittoRipristino> rimetti(const records::MovimentoDiario& m, VoloInCorso& volo,
                                           fs::OperazioniFile& ops) {
  // Only a regular file goes back: a folder or a link now at `a` is not what the run moved.
  auto ora = ops.stato(m.a, false);
  if (!ora || ora->tipo != fs::TipoVoce::File)
    return ConflittoRipristino{m.a, "file non più presente"};
  if (!fs::libero(ops, m.da)) return ConflittoRipristino{m.da, OCCUPATA};
  auto r = sposta_file({m.a, *ora, m.da, false}, volo, ops);
  if (!r) return ConflittoRipristino{m.a, r.error()};
  if (*r == fs::Posto::Occupato) return ConflittoRipristino{m.da, OCCUPATA};
  return std::nullopt;
}

// Longest path first, so that a created sub-folder goes before the folder holding it; only
// empty folders can go.
void rimuovi_cartelle_create(std::vector<std::string> cartelle, fs::OperazioniFile& ops) {
  std::stable_sort(cartelle.begin(), cartelle.end(),
                   [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  for (const auto& c : cartelle) (void)ops.rimuovi_cartella(c);
}

}  // namespace

EsitoAnnullamento annulla_movimenti(const records::VoceDiario& voce,
                                    records::AnnotazioniInVolo& in_volo,
                                    records::AnnotazioniRimessi& rimessi, fs::OperazioniFile& ops) {
  EsitoAnnullamento esito;
  VoloInCorso volo(in_volo, records::Verso::Annullamento);
  for (auto it = voce.spostamenti.rbegin(); it != voce.spostamenti.rend(); ++it) {
    if (auto conflitto = rimetti(*it, volo, ops)) {
      esito.conflitti.push_back(std::move(*conflitto));
      continue;
    }
    if (++esito.ripristinati == 1) segna_spostamento();
    if (auto f = rileva_ripristinato(it->da, ops)) rimessi.rimesso(*f);
  }
  rimuovi_cartelle_create(voce.cartelle_create, ops);
  return esito;
}

Esito<EsitoAnnullamento> annulla_ultima_esecuzione(const stdfs::path& cartella_dati,
                                                   fs::OperazioniFile& ops) {
  auto voci = records::leggi_diario(cartella_dati);
  if (!voci) return errore(voci.error());
  if (voci->empty()) return errore("nessuna esecuzione da annullare");
  records::VoceDiario voce = std::move(voci->back());
  voci->pop_back();
  // The moves back are recorded under the run's own name; a record still locked belongs to an
  // undo of the same run going on in another process.
  auto rimessi = records::RegistroRimessi::apri(cartella_dati, voce.id_run);
  if (!rimessi) return errore(rimessi.error());
  auto in_volo = records::RegistroInVolo::apri(cartella_dati, voce.id_run);
  if (!in_volo) {
    // A list taken up from an earlier undo stays for the next start to remember.
    if (rimessi->voci().empty()) std::move(*rimessi).elimina();
    return errore(in_volo.error());
  }
  EsitoAnnullamento esito = annulla_movimenti(voce, *in_volo, *rimessi, ops);
  // Every file put back is in the list by now.
  std::move(*in_volo).elimina();
  auto scritto = records::scrivi_diario(cartella_dati, *voci);
  // The files are back whatever became of the journal: the next pass must leave them there.
  // Failing to remember them costs no file, so it does not fail the undo; the list then stays
  // for the next start.
  if (ricorda_ripristinati(cartella_dati, rimessi->voci())) std::move(*rimessi).elimina();
  if (!scritto) return errore(scritto.error());
  return esito;
}

}  // namespace velmasta::organizer
