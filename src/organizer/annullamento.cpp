#include "organizer/annullamento.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include "organizer/spostamento_file.hpp"
#include "platform/cartelle.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/impostazioni.hpp"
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
constexpr const char* NON_PIU_PRESENTE = "file non più presente";

// One move back: the roots it walks from, and what became of each file.
class Ritorno {
 public:
  Ritorno(const records::VoceDiario& voce, const RadiciOrigine& radici,
          records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops)
      : destinazione_(voce.destinazione_root),
        radici_(radici),
        volo_(in_volo, records::Verso::Annullamento),
        ops_(ops) {}

  const std::optional<std::string>& guasto() const { return volo_.guasto(); }

  // Nothing when the file went back, else the conflict; `del_disco` when the disk refused.
  std::optional<ConflittoRipristino> rimetti(const records::MovimentoDiario& m, bool& del_disco) {
    del_disco = false;
    auto pa = pezzi_assoluti(m.a);
    if (!pa || pa->empty()) return ConflittoRipristino{m.a, NON_PIU_PRESENTE};
    // Nothing is touched where the run put it when a link is on the way there.
    auto ca = radice_arrivo(*pa).cartella_di(ops_, *pa, false);
    if (ca.catena != fs::Catena::Pronta) return ConflittoRipristino{m.a, NON_PIU_PRESENTE};
    const std::string nome_a(pa->back());
    // Only a regular file goes back: a folder or a link now at `a` is not what the run moved.
    auto ora = ops_.stato(fs::Luogo(ca.cartella, nome_a), false);
    if (!ora || ora->tipo != fs::TipoVoce::File) return ConflittoRipristino{m.a, NON_PIU_PRESENTE};

    auto pd = pezzi_assoluti(m.da);
    if (!pd || pd->empty()) return ConflittoRipristino{m.da, OCCUPATA};
    // The old place's folders are made again where missing, never through a link.
    auto cd = radice_origine(*pd).cartella_di(ops_, *pd, true);
    if (cd.catena == fs::Catena::Collegamento) return ConflittoRipristino{m.da, OCCUPATA};
    if (cd.catena != fs::Catena::Pronta) {
      del_disco = true;
      return ConflittoRipristino{m.a, fs::errore_os(cd.errore)};
    }
    const std::string nome_da(pd->back());
    if (!fs::libero(ops_, fs::Luogo(cd.cartella, nome_da))) {
      return ConflittoRipristino{m.da, OCCUPATA};
    }
    Mossa mossa{m.a, *ora, m.da, false, ca.cartella, cd.cartella};
    auto r = sposta_file(mossa, volo_, ops_);
    if (!r) {
      del_disco = true;
      return ConflittoRipristino{m.a, r.error()};
    }
    if (*r == fs::Posto::Occupato) return ConflittoRipristino{m.da, OCCUPATA};
    return std::nullopt;
  }

 private:
  // Where the run put a file is walked from the run's destination root, else from "/".
  CartellaRadice& radice_arrivo(const Pezzi& pezzi) {
    const std::string radice = sotto_a(destinazione_, pezzi) ? destinazione_ : "/";
    return aperte_a_.try_emplace(radice, radice).first->second;
  }

  // An old place from the longest source that holds it, else the home folder, else "/"; it is
  // made again, its root too when that is gone.
  CartellaRadice& radice_origine(const Pezzi& pezzi) {
    std::string radice = "/";
    if (auto i = radice_che_contiene(radici_.sorgenti, pezzi)) {
      radice = radici_.sorgenti[*i];
    } else if (radici_.casa && sotto_a(*radici_.casa, pezzi)) {
      radice = *radici_.casa;
    }
    return aperte_da_.try_emplace(radice, radice, true).first->second;
  }

  std::string destinazione_;
  const RadiciOrigine& radici_;
  // Each side walks from roots of its own, so that the folder one side holds open stays open
  // while the other walks.
  std::map<std::string, CartellaRadice> aperte_a_;   // where the run put the files
  std::map<std::string, CartellaRadice> aperte_da_;  // their old places
  VoloInCorso volo_;
  fs::OperazioniFile& ops_;
};

// Longest path first, so that a created sub-folder goes before the folder holding it; only
// empty folders can go.
void rimuovi_cartelle_create(std::vector<std::string> cartelle, fs::OperazioniFile& ops) {
  std::stable_sort(cartelle.begin(), cartelle.end(),
                   [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  for (const auto& c : cartelle) (void)ops.rimuovi_cartella(c);
}

RadiciOrigine radici_delle_impostazioni(const stdfs::path& cartella_dati) {
  RadiciOrigine r;
  if (auto impostazioni = records::leggi_impostazioni(cartella_dati)) {
    r.sorgenti = impostazioni->tutto_il_pc ? std::vector<std::string>{"/"}
                                           : records::sorgenti_in_uso(*impostazioni);
  }
  if (auto casa = cartelle::cartella_home()) r.casa = casa->native();
  return r;
}

// No file of the run is where the run put it, and its destination root is missing or empty:
// what a disk that is not plugged in, or a destination renamed away, looks like.
bool destinazione_irraggiungibile(const records::VoceDiario& voce, fs::OperazioniFile& ops) {
  for (const auto& m : voce.spostamenti) {
    auto ora = ops.stato(m.a, false);
    if (ora && ora->tipo == fs::TipoVoce::File) return false;
  }
  auto radice = ops.stato(voce.destinazione_root, true);
  if (!radice) return true;
  if (radice->tipo != fs::TipoVoce::Cartella) return false;
  auto dentro = ops.elenca(voce.destinazione_root);
  return !dentro || dentro->empty();
}

// The runs whose unreachable destination was already reported in this process: the second
// undo of such a run goes ahead, so that a destination deleted on purpose blocks nothing.
bool prima_segnalazione(const stdfs::path& cartella_dati, const std::string& id_run) {
  static std::mutex mutex;
  static std::set<std::pair<std::string, std::string>> segnalati;
  std::lock_guard blocco(mutex);
  return segnalati.emplace(cartella_dati.native(), id_run).second;
}

std::string testo_destinazione_assente(const std::string& radice) {
  return "Non trovo la cartella di destinazione «" + radice +
         "»: se sta su un disco esterno, ricollegalo e riprova. Se l'hai eliminata, premi di "
         "nuovo «Annulla» e toglierò questo velmasto dallo storico.";
}

}  // namespace

AnnullamentoVoce annulla_movimenti(const records::VoceDiario& voce, const RadiciOrigine& radici,
                                   records::AnnotazioniInVolo& in_volo,
                                   records::AnnotazioniRimessi& rimessi, fs::OperazioniFile& ops) {
  AnnullamentoVoce out;
  Ritorno ritorno(voce, radici, in_volo, ops);
  for (auto it = voce.spostamenti.rbegin(); it != voce.spostamenti.rend(); ++it) {
    // After a record that did not reach the disk, the next move back would be unrecorded.
    if (out.interrotto) {
      out.esito.conflitti.push_back({it->a, *out.interrotto});
      continue;
    }
    bool del_disco = false;
    if (auto conflitto = ritorno.rimetti(*it, del_disco)) {
      out.interrotto = ritorno.guasto();
      if (out.interrotto) conflitto->motivo = *out.interrotto;
      if (del_disco) out.rimasti.insert(out.rimasti.begin(), *it);
      out.esito.conflitti.push_back(std::move(*conflitto));
      continue;
    }
    if (++out.esito.ripristinati == 1) segna_spostamento();
    if (auto f = rileva_ripristinato(it->da, ops)) {
      if (auto r = rimessi.rimesso(*f); !r) out.interrotto = r.error();
    }
  }
  // The folders still hold the files of a run whose undo stopped; the next undo removes them.
  if (!out.interrotto) rimuovi_cartelle_create(voce.cartelle_create, ops);
  return out;
}

Esito<EsitoAnnullamento> annulla_ultima_esecuzione(const stdfs::path& cartella_dati,
                                                   fs::OperazioniFile& ops) {
  auto voci = records::leggi_diario(cartella_dati, ops);
  if (!voci) return errore(voci.error());
  if (voci->empty()) return errore("nessuna esecuzione da annullare");
  records::VoceDiario voce = std::move(voci->back());
  voci->pop_back();
  // Nothing is touched, not even in the data folder: the disk may come back.
  if (destinazione_irraggiungibile(voce, ops) && prima_segnalazione(cartella_dati, voce.id_run)) {
    return errore(testo_destinazione_assente(voce.destinazione_root));
  }
  // The moves back are recorded under the run's own name; a record still locked belongs to an
  // undo of the same run going on in another process.
  auto rimessi = records::RegistroRimessi::apri(cartella_dati, voce.id_run, ops);
  if (!rimessi) return errore(rimessi.error());
  auto in_volo = records::RegistroInVolo::apri(cartella_dati, voce.id_run, ops);
  if (!in_volo) {
    // A list taken up from an earlier undo stays for the next start to remember.
    if (rimessi->voci().empty()) std::move(*rimessi).elimina();
    return errore(in_volo.error());
  }
  auto fatto =
      annulla_movimenti(voce, radici_delle_impostazioni(cartella_dati), *in_volo, *rimessi, ops);
  std::optional<Esito<void>> scritto;
  if (!fatto.interrotto) {
    // What the disk kept from going back stays undoable.
    if (!fatto.rimasti.empty()) {
      voce.spostamenti = std::move(fatto.rimasti);
      voci->push_back(std::move(voce));
    }
    scritto = records::scrivi_diario(cartella_dati, *voci, ops);
  }
  // The files are back whatever became of the journal: the next pass must leave them there.
  // Until they are remembered, the list and the in-flight record stay for the next start.
  if (ricorda_ripristinati(cartella_dati, rimessi->voci(), ops)) {
    std::move(*in_volo).elimina();
    std::move(*rimessi).elimina();
  }
  if (fatto.interrotto) return errore(*fatto.interrotto);
  if (!*scritto) return errore(scritto->error());
  return fatto.esito;
}

}  // namespace velmasta::organizer
