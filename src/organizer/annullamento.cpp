#include "organizer/annullamento.hpp"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>

#include "organizer/cartelle_aperte.hpp"
#include "organizer/spostamento_file.hpp"
#include "platform/cartelle.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/impostazioni.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"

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
constexpr const char* DI_NUOVO =
    " Se non tornerà raggiungibile, premi di nuovo «Annulla» e toglierò questo velmasto dallo "
    "storico.";

// What became of one move back: the file went back (as it is now), the move is over (the
// user moved the file away or filled its old place), or the disk or a link kept the file where
// the run put it (the move stays for the next undo). Every way but the first has its conflict.
struct Ritorno {
  enum class Come { Rimesso, Finito, Tenuto } come;
  ConflittoRipristino conflitto;
  FileRipristinato rimesso;
};

Ritorno finito(const std::string& file, std::string motivo) {
  return {Ritorno::Come::Finito, {file, std::move(motivo)}, {}};
}

Ritorno tenuto(const std::string& file, std::string motivo) {
  return {Ritorno::Come::Tenuto, {file, std::move(motivo)}, {}};
}

// Why a walk kept a move: a link on the way, or the failure.
std::string perche(const fs::EsitoCatena& c) {
  return fs::errore_os(c.catena == fs::Catena::Collegamento ? ELOOP : c.errore);
}

// The moves back of one entry: the roots each side walks from, and what became of each file.
// A move is let go only when the undo has seen for itself that it is over.
class Rimessa {
 public:
  Rimessa(const records::VoceDiario& voce, const RadiciOrigine& radici,
          records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops)
      : destinazione_(voce.destinazione_root),
        radici_(radici),
        volo_(in_volo, records::Verso::Annullamento, voce.id_run),
        ops_(ops) {}

  const std::optional<std::string>& guasto() const { return volo_.guasto(); }

  Ritorno rimetti(const records::MovimentoDiario& m) {
    auto pa = pezzi_assoluti(m.a);
    if (!pa || pa->empty()) return finito(m.a, NON_PIU_PRESENTE);
    const std::string radice_a = radice_arrivo(*pa);
    auto ca = lati_.cartella_di(ops_, LatiMossa::Partenza, radice_a, false, *pa, false);
    if (ca.catena == fs::Catena::Assente) return finito(m.a, NON_PIU_PRESENTE);
    if (ca.catena != fs::Catena::Pronta) return tenuto(m.a, perche(ca));
    // Only a regular file goes back: a folder or a link now at `a` is not what the run moved.
    auto ora = ops_.stato(fs::Luogo(ca.cartella, std::string(pa->back())), false);
    if (!ora && ora.error() != ENOENT) return tenuto(m.a, fs::errore_os(ora.error()));
    if (!ora || ora->tipo != fs::TipoVoce::File) return finito(m.a, NON_PIU_PRESENTE);

    auto pd = pezzi_assoluti(m.da);
    if (!pd || pd->empty()) return finito(m.da, OCCUPATA);
    // The old place's folders are made again where missing, never through a link.
    const std::string radice_da = radice_origine(*pd);
    auto cd = lati_.cartella_di(ops_, LatiMossa::Arrivo, radice_da, true, *pd, true);
    if (cd.catena != fs::Catena::Pronta) return tenuto(m.a, perche(cd));
    const fs::Luogo qui(cd.cartella, std::string(pd->back()));
    auto preso = fs::occupato(ops_, qui);
    if (!preso) return tenuto(m.a, fs::errore_os(preso.error()));
    if (*preso) return finito(m.da, OCCUPATA);
    Mossa mossa{m.a,      *ora,        m.da,
                false,    ca.cartella, cd.cartella,
                radice_a, radice_da,   lati_.volume(ops_, LatiMossa::Arrivo, cd)};
    auto r = sposta_file(mossa, volo_, ops_);
    if (!r) return tenuto(m.a, r.error());
    if (*r == fs::Posto::Occupato) return finito(m.da, OCCUPATA);
    // One that cannot be looked at now is remembered as the move found it.
    auto f = records::rileva_ripristinato(qui, m.da, ops_);
    return {Ritorno::Come::Rimesso,
            {},
            f ? std::move(*f) : records::ripristinato(m.da, ora->dimensione, ora->modifica.tv_sec)};
  }

 private:
  // Where the run put a file is walked from the run's destination root, else from "/".
  std::string radice_arrivo(const Pezzi& pezzi) const {
    return sotto_a(destinazione_, pezzi) ? destinazione_ : "/";
  }

  // An old place from the longest source that holds it, else the home folder, else "/"; it is
  // made again, its root too when that is gone.
  std::string radice_origine(const Pezzi& pezzi) const {
    if (auto i = radice_che_contiene(radici_.sorgenti, pezzi)) return radici_.sorgenti[*i];
    if (radici_.casa && sotto_a(*radici_.casa, pezzi)) return *radici_.casa;
    return "/";
  }

  std::string destinazione_;
  const RadiciOrigine& radici_;
  LatiMossa lati_;
  VoloInCorso volo_;
  fs::OperazioniFile& ops_;
};

// Longest path first, so that a created sub-folder goes before the folder holding it; only
// empty folders can go. Each is removed in its parent, walked down from the destination root,
// so that a folder reached through a link, and anything beyond it, stays.
void rimuovi_cartelle_create(const records::VoceDiario& voce, fs::OperazioniFile& ops) {
  auto radice = pezzi_assoluti(voce.destinazione_root);
  if (!radice) return;
  std::vector<std::string> cartelle = voce.cartelle_create;
  std::stable_sort(cartelle.begin(), cartelle.end(),
                   [](const std::string& x, const std::string& y) { return x.size() > y.size(); });
  CartellaRadice discesa(voce.destinazione_root);
  for (const auto& c : cartelle) {
    auto pezzi = pezzi_assoluti(c);
    if (!pezzi) continue;
    if (*pezzi == *radice) {
      (void)ops.rimuovi_cartella(voce.destinazione_root);
    } else if (sotto_a(voce.destinazione_root, *pezzi)) {
      auto sopra = discesa.cartella_di(ops, *pezzi, false);
      if (sopra.catena == fs::Catena::Pronta) {
        (void)ops.rimuovi_cartella(fs::Luogo(sopra.cartella, std::string(pezzi->back())));
      }
    }
  }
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

bool tra(const std::vector<records::MovimentoDiario>& mosse, const records::MovimentoDiario& m) {
  return std::find(mosse.begin(), mosse.end(), m) != mosse.end();
}

// No file of the run is where the run put it, and its destination root is missing or empty:
// what a disk that is not plugged in, or a destination renamed away, looks like. The moves that
// records put aside hold are not the undo's to reach: a run left with those alone is not one.
bool destinazione_irraggiungibile(const records::VoceDiario& voce,
                                  const std::vector<records::MovimentoDiario>& trattenuti,
                                  fs::OperazioniFile& ops) {
  bool da_rimettere = false;
  for (const auto& m : voce.spostamenti) {
    if (tra(trattenuti, m)) continue;
    da_rimettere = true;
    auto ora = ops.stato(m.a, false);
    if (ora && ora->tipo == fs::TipoVoce::File) return false;
  }
  if (!da_rimettere) return false;
  auto radice = ops.stato(voce.destinazione_root, true);
  if (!radice) return true;
  if (radice->tipo != fs::TipoVoce::Cartella) return false;
  auto dentro = ops.elenca(voce.destinazione_root);
  return !dentro || dentro->empty();
}

// The runs of which the user was told in this process that nothing could be reached. The next
// undo of such a run lets what it kept go only when it reaches nothing again, so that a
// destination deleted on purpose, or a disk gone for good, blocks nothing; any other undo of it
// ends the refusal.
class Segnalati {
 public:
  static void segnala(const stdfs::path& cartella_dati, const std::string& id_run) {
    std::lock_guard blocco(mutex());
    voci().emplace(cartella_dati.native(), id_run);
  }
  static bool segnalato(const stdfs::path& cartella_dati, const std::string& id_run) {
    std::lock_guard blocco(mutex());
    return voci().contains({cartella_dati.native(), id_run});
  }
  static void dimentica(const stdfs::path& cartella_dati, const std::string& id_run) {
    std::lock_guard blocco(mutex());
    voci().erase({cartella_dati.native(), id_run});
  }

 private:
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::set<std::pair<std::string, std::string>>& voci() {
    static std::set<std::pair<std::string, std::string>> v;
    return v;
  }
};

std::string testo_destinazione_assente(const std::string& radice) {
  return "Non trovo la cartella di destinazione «" + radice +
         "»: se sta su un disco esterno, ricollegalo e riprova. Se l'hai eliminata, premi di "
         "nuovo «Annulla» e toglierò questo velmasto dallo storico.";
}

// The records of one undo, open under their locks until the files they show are remembered.
struct RegistriAnnullamento {
  records::RegistroRimessi rimessi;
  records::RegistroInVolo in_volo;
  // The moves of the run that the records put aside name, by this press or an earlier one:
  // this undo leaves them as they are, for a start to settle and a later undo to judge.
  std::vector<records::MovimentoDiario> trattenuti;

  // The files put back join "ripristinati.json"; only then do both records go. Otherwise they
  // stay for the next start, and every pass leaves those files alone meanwhile.
  void chiudi(const stdfs::path& cartella_dati, fs::OperazioniFile& ops) && {
    if (!ricorda_ripristinati(cartella_dati, rimessi.voci(), ops)) return;
    std::move(in_volo).elimina();
    std::move(rimessi).elimina();
  }
};

// The run's move that an in-flight record names: a run's own move, or the one an undo's move
// back was taking back (by the place the run put the file).
std::optional<records::MovimentoDiario> mossa_della_corsa(const records::VoceDiario& voce,
                                                          const records::FileInVolo& f) {
  if (f.verso == records::Verso::Esecuzione) {
    return records::MovimentoDiario{f.origine, f.bersaglio, f.rinominato};
  }
  auto m = std::find_if(voce.spostamenti.begin(), voce.spostamenti.end(),
                        [&](const records::MovimentoDiario& x) { return x.a == f.origine; });
  if (m == voce.spostamenti.end()) return std::nullopt;
  return *m;
}

// The moves that the records an earlier undo of the run put aside name; an error when one of
// them cannot be read, since its move must not be judged.
Esito<std::vector<records::MovimentoDiario>> mosse_messe_da_parte(const stdfs::path& cartella_dati,
                                                                  const records::VoceDiario& voce,
                                                                  fs::OperazioniFile& ops) {
  auto nomi = ops.elenca(cartella_dati);
  if (!nomi) return errore(fs::errore_os(nomi.error()));
  std::vector<records::MovimentoDiario> mosse;
  for (const auto& nome : *nomi) {
    const stdfs::path p(nome);
    if (p.extension() != "." + std::string(records::ESTENSIONE_IN_VOLO)) continue;
    const std::string stem = p.stem().string();
    if (stem == voce.id_run || records::id_run_del_registro(stem) != voce.id_run) continue;
    auto byte = fs::leggi_se_presente(cartella_dati / nome, ops);
    if (!byte) return errore(byte.error());
    if (!*byte) continue;
    auto f = records::ultimo_in_volo(**byte);
    if (!f) continue;
    if (auto m = mossa_della_corsa(voce, *f)) mosse.push_back(std::move(*m));
  }
  return mosse;
}

// Opens the undo's records under the run's own name (a record still locked belongs to an undo
// of the same run going on in another process). A record that an earlier undo or the run itself
// left is settled first, as the next start would settle it: a file it shows back in place joins
// the list and its move leaves the moves to undo, a move of the run it shows done joins them,
// and only then is it emptied, so that nothing it alone knew is lost; when that line cannot be
// written, nothing moves. A record that could not be settled whole is never emptied: it is put
// aside for the next start, the undo goes on in a new one, and the move it names joins
// `trattenuti`, the moves of the records that earlier undos put aside, which are not judged now.
Esito<RegistriAnnullamento> apri_registri(const stdfs::path& cartella_dati,
                                          records::VoceDiario& voce,
                                          std::vector<records::MovimentoDiario> trattenuti,
                                          fs::OperazioniFile& ops) {
  auto rimessi = records::RegistroRimessi::apri(cartella_dati, voce.id_run, ops);
  if (!rimessi) return errore(rimessi.error());
  auto in_volo = records::RegistroInVolo::apri(cartella_dati, voce.id_run, ops);
  if (!in_volo) {
    // A list taken up from an earlier undo stays for the next start to remember.
    if (rimessi->voci().empty()) std::move(*rimessi).elimina();
    return errore(in_volo.error());
  }
  bool da_parte = false;
  if (const auto lasciato = in_volo->lasciato()) {
    auto prima = records::decisione_presa(cartella_dati, *lasciato, rimessi->voci(), &voce, ops);
    auto sistemato = records::sistema_in_volo(*lasciato, ops, prima, &*in_volo);
    auto& mosse = voce.spostamenti;
    auto mossa = mossa_della_corsa(voce, *lasciato);
    if (!sistemato.finito) {
      da_parte = true;
      if (mossa) trattenuti.push_back(*mossa);
    } else if (lasciato->verso == records::Verso::Esecuzione) {
      if (sistemato.mossa &&
          std::find(mosse.begin(), mosse.end(), *sistemato.mossa) == mosse.end()) {
        mosse.push_back(*sistemato.mossa);
      }
    } else if (const auto& f = sistemato.rimesso) {
      if (!records::nomina(rimessi->voci(), f->path)) {
        if (auto r = rimessi->rimesso(*f); !r) return errore(r.error());
      }
      // Back already: its move is over.
      if (mossa) std::erase(mosse, *mossa);
    }
  }
  auto r = da_parte ? in_volo->metti_da_parte(ops) : in_volo->svuota();
  if (!r) return errore(r.error());
  return RegistriAnnullamento{std::move(*rimessi), std::move(*in_volo), std::move(trattenuti)};
}

// The moves of `tutte` (journal order) that stay in the run's entry: those in `rimasti` (a part
// of them, in the same order) and those held out.
std::vector<records::MovimentoDiario> tenute_in_ordine(
    const std::vector<records::MovimentoDiario>& tutte,
    const std::vector<records::MovimentoDiario>& rimasti,
    const std::vector<records::MovimentoDiario>& trattenuti) {
  std::vector<records::MovimentoDiario> tenute;
  std::size_t j = 0;
  for (const auto& m : tutte) {
    if (j < rimasti.size() && m == rimasti[j]) {
      tenute.push_back(m);
      ++j;
    } else if (tra(trattenuti, m)) {
      tenute.push_back(m);
    }
  }
  return tenute;
}

}  // namespace

AnnullamentoVoce annulla_movimenti(const records::VoceDiario& voce, const RadiciOrigine& radici,
                                   records::AnnotazioniInVolo& in_volo,
                                   records::AnnotazioniRimessi& rimessi, fs::OperazioniFile& ops) {
  AnnullamentoVoce out;
  Rimessa rimessa(voce, radici, in_volo, ops);
  for (auto it = voce.spostamenti.rbegin(); it != voce.spostamenti.rend(); ++it) {
    // After a record that did not reach the disk, the next move back would be unrecorded.
    if (out.interrotto) {
      out.esito.conflitti.push_back({it->a, *out.interrotto});
      continue;
    }
    auto ritorno = rimessa.rimetti(*it);
    if (ritorno.come != Ritorno::Come::Rimesso) {
      out.interrotto = rimessa.guasto();
      if (out.interrotto) ritorno.conflitto.motivo = *out.interrotto;
      if (ritorno.come == Ritorno::Come::Tenuto) out.rimasti.insert(out.rimasti.begin(), *it);
      out.esito.conflitti.push_back(std::move(ritorno.conflitto));
      continue;
    }
    if (++out.esito.ripristinati == 1) segna_spostamento();
    if (auto r = rimessi.rimesso(ritorno.rimesso); !r) out.interrotto = r.error();
  }
  // The folders still hold the files of a run whose undo stopped; the next undo removes them.
  if (!out.interrotto) rimuovi_cartelle_create(voce, ops);
  return out;
}

Esito<EsitoAnnullamento> annulla_ultima_esecuzione(const stdfs::path& cartella_dati,
                                                   fs::OperazioniFile& ops) {
  auto voci = records::leggi_diario(cartella_dati, ops);
  if (!voci) return errore(voci.error());
  if (voci->empty()) return errore("nessuna esecuzione da annullare");
  records::VoceDiario voce = std::move(voci->back());
  voci->pop_back();
  const bool rifiutato = Segnalati::segnalato(cartella_dati, voce.id_run);
  auto messe_da_parte = mosse_messe_da_parte(cartella_dati, voce, ops);
  if (!messe_da_parte) return errore(messe_da_parte.error());
  const bool assente = destinazione_irraggiungibile(voce, *messe_da_parte, ops);
  // Nothing is touched, not even in the data folder: the disk may come back.
  if (assente && !rifiutato) {
    Segnalati::segnala(cartella_dati, voce.id_run);
    return errore(testo_destinazione_assente(voce.destinazione_root));
  }
  auto registri = apri_registri(cartella_dati, voce, std::move(*messe_da_parte), ops);
  if (!registri) return errore(registri.error());
  // The moves the records put aside name are neither undone nor let go by this press.
  const std::vector<records::MovimentoDiario> tutte = voce.spostamenti;
  const auto& trattenuti = registri->trattenuti;
  std::erase_if(voce.spostamenti,
                [&](const records::MovimentoDiario& m) { return tra(trattenuti, m); });
  auto fatto = annulla_movimenti(voce, radici_delle_impostazioni(cartella_dati), registri->in_volo,
                                 registri->rimessi, ops);
  // Not one move could be reached: the run stays as it is and the user is told.
  const bool nessuno = !fatto.interrotto && !voce.spostamenti.empty() &&
                       fatto.rimasti.size() == voce.spostamenti.size();
  if (nessuno && !rifiutato) {
    Segnalati::segnala(cartella_dati, voce.id_run);
    std::move(*registri).chiudi(cartella_dati, ops);
    return errore(fatto.esito.conflitti.front().motivo + DI_NUOVO);
  }
  // The press after a refusal lets what it kept go only when it reached nothing again, or found
  // the destination missing again, as the user was told; either way the refusal is spent, and
  // a later press that reaches nothing is refused again first.
  const bool lascia_andare = rifiutato && !fatto.interrotto && (nessuno || assente);
  if (rifiutato) Segnalati::dimentica(cartella_dati, voce.id_run);
  if (fatto.interrotto) {
    std::move(*registri).chiudi(cartella_dati, ops);
    return errore(*fatto.interrotto);
  }
  // What the disk kept from going back stays undoable, unless the user chose to let it go.
  if (lascia_andare) fatto.rimasti.clear();
  voce.spostamenti = tenute_in_ordine(tutte, fatto.rimasti, trattenuti);
  if (!voce.spostamenti.empty()) voci->push_back(std::move(voce));
  auto scritto = records::scrivi_diario(cartella_dati, *voci, ops);
  // The files are back whatever became of the journal: the next pass must leave them there.
  std::move(*registri).chiudi(cartella_dati, ops);
  if (!scritto) return errore(scritto.error());
  return fatto.esito;
}

}  // namespace velmasta::organizer
