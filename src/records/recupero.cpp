#include "records/recupero.hpp"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "platform/file_bloccato.hpp"
#include "platform/operazioni_file.hpp"
#include "platform/pezzi_percorso.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

namespace {

// Applies one good line to the entry under construction.
void applica(std::optional<VoceDiario>& voce, const RigaJsonl& riga) {
  if (auto* h = std::get_if<RigaJsonl::Header>(&riga.valore)) {
    voce = VoceDiario{h->id_run, h->creato, h->destinazione_root, {}, {}};
  } else if (!voce) {
    return;
  } else if (auto* c = std::get_if<RigaJsonl::Cartella>(&riga.valore)) {
    voce->cartelle_create.push_back(c->path);
  } else if (auto* m = std::get_if<RigaJsonl::Movimento>(&riga.valore)) {
    voce->spostamenti.push_back({m->da, m->a, m->rinominato});
  }
}

// The entry of a line journal, moves or not.
std::optional<VoceDiario> ricostruisci(std::string_view byte) {
  std::optional<VoceDiario> voce;
  while (!byte.empty()) {
    auto a_capo = byte.find('\n');
    std::string_view riga = byte.substr(0, a_capo);
    byte.remove_prefix(a_capo == std::string_view::npos ? byte.size() : a_capo + 1);
    if (a_capo != std::string_view::npos && riga.ends_with('\r')) riga.remove_suffix(1);
    // Judged line by line: a line cut inside a character spoils only itself.
    if (!unicode::utf8_valido(riga)) break;
    if (unicode::vuoto_o_bianco(riga)) continue;
    auto letta = deserializza_riga_jsonl(riga);
    if (!letta) break;
    applica(voce, *letta);
  }
  return voce;
}

// The extension as the text after the last dot; a name whose only dot leads it has none.
std::string_view estensione(std::string_view nome) {
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return {};
  return nome.substr(punto + 1);
}

std::string senza_estensione(std::string_view nome) {
  return std::string(nome.substr(0, nome.rfind('.')));
}

// What is at a path, without following a link.
struct Voce {
  enum class Tipo { Assente, File, Altro, Ignoto } tipo = Tipo::Ignoto;
  fs::Metadati m;
};

Voce guarda(fs::OperazioniFile& ops, const fs::Luogo& p) {
  if (p.nome.empty()) return {Voce::Tipo::Assente, {}};
  auto m = ops.stato(p, false);
  if (!m) return {m.error() == ENOENT ? Voce::Tipo::Assente : Voce::Tipo::Ignoto, {}};
  return {m->tipo == fs::TipoVoce::File ? Voce::Tipo::File : Voce::Tipo::Altro, *m};
}

bool identita_di(const Voce& v, const std::optional<IdentitaFile>& i) {
  return v.tipo == Voce::Tipo::File && i && v.m.volume == i->volume && v.m.inode == i->inode;
}

// The folder of a place, reached from "/" one open folder at a time and never through a link,
// so that what is found there, or not found, is known to be at that very path.
class CartellaRaggiunta {
 public:
  CartellaRaggiunta(fs::OperazioniFile& ops, const std::string& percorso) {
    auto pezzi = fs::pezzi_assoluti(percorso);
    if (!pezzi || pezzi->empty()) return;
    auto radice = ops.apri_cartella("/");
    if (!radice) return;
    radice_.emplace(ops, *radice);
    const std::vector<std::string> nomi(pezzi->begin(), pezzi->end() - 1);
    auto catena = discesa_.scendi(ops, *radice, "/", nomi, false);
    if (catena.catena == fs::Catena::Pronta) cartella_ = catena.cartella;
    // A folder that is not there holds nothing of ours.
    ignota_ = catena.catena != fs::Catena::Pronta && catena.catena != fs::Catena::Assente;
  }
  bool raggiunta() const { return cartella_ >= 0; }
  // Neither reached nor known to be missing: whatever is there is unknown.
  bool ignota() const { return ignota_; }
  // A name in that folder.
  fs::Luogo luogo(const stdfs::path& nome) const { return fs::Luogo(cartella_, nome); }

 private:
  std::optional<fs::DescrittoreAperto> radice_;
  fs::Discesa discesa_;
  int cartella_ = -1;
  bool ignota_ = true;
};

// Whether the two files hold the same bytes; none when a call failed.
std::optional<bool> stesso_contenuto(fs::OperazioniFile& ops, const fs::Luogo& a,
                                     const fs::Luogo& b) {
  auto fa = ops.apri_lettura(a);
  if (!fa) return std::nullopt;
  fs::DescrittoreAperto da(ops, *fa);
  auto fb = ops.apri_lettura(b);
  if (!fb) return std::nullopt;
  fs::DescrittoreAperto db(ops, *fb);
  std::vector<char> x(1 << 16), y(1 << 16);
  for (;;) {
    auto n = ops.leggi(da.get(), x.data(), x.size());
    if (!n) return std::nullopt;
    // Read `b` to the same length, however its reads come.
    std::size_t letti = 0;
    while (letti < *n) {
      auto m = ops.leggi(db.get(), y.data() + letti, *n - letti);
      if (!m) return std::nullopt;
      if (*m == 0) return false;
      letti += *m;
    }
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(*n), y.begin())) {
      return false;
    }
    if (*n == 0) {
      auto resto = ops.leggi(db.get(), y.data(), 1);
      if (!resto) return std::nullopt;
      return *resto == 0;
    }
  }
}

// A journal or record of the data folder, taken under its lock.
struct Preso {
  std::optional<fs::FileBloccato> file;  // none when the file does not exist
  bool lasciare = false;                 // locked by a running process, or unreadable now
};

bool esiste(fs::OperazioniFile& ops, const stdfs::path& p) { return !fs::libero(ops, p); }

Preso prendi(fs::OperazioniFile& ops, const stdfs::path& p) {
  auto f = fs::FileBloccato::apri(p, fs::Apertura::Esistente, ops);
  if (f) return {std::move(*f), false};
  return {std::nullopt, esiste(ops, p)};
}

// Removes what an interrupted verified copy of an earlier build left: the temporary file named
// in the ".copia" record, when it is a regular file, then the record and its own temporary
// file. A record that cannot be read is kept for the next start.
void pulisci_copia(fs::OperazioniFile& ops, const stdfs::path& cartella_dati,
                   const std::string& id) {
  auto copia = percorso_copia(cartella_dati, id);
  (void)ops.elimina(copia.native() + ".tmp");
  auto testo = fs::leggi_se_presente(copia, ops);
  if (!testo || !*testo) return;
  const std::string& provvisorio = **testo;
  if (!provvisorio.empty() && provvisorio.find('\0') == std::string::npos) {
    auto m = ops.stato(provvisorio, false);
    if (m && m->tipo == fs::TipoVoce::File) (void)ops.elimina(provvisorio);
  }
  (void)ops.elimina(copia);
}

// True when the entry holds every move of `voce`.
bool contiene_ogni_mossa(const VoceDiario& voce, const VoceDiario& gia) {
  return std::all_of(voce.spostamenti.begin(), voce.spostamenti.end(),
                     [&](const MovimentoDiario& m) {
                       return std::find(gia.spostamenti.begin(), gia.spostamenti.end(), m) !=
                              gia.spostamenti.end();
                     });
}

// Appends the run unless the journal of runs holds it already; true when appended. Read again
// for every run: a run whose append reached the file before an error was reported must never
// be appended twice. An entry of the same identifier that lacks some of the run's moves is
// another run that happened to get the same name: this one joins under a name of its own.
Esito<bool> aggiungi_se_nuova(fs::OperazioniFile& ops, const stdfs::path& cartella_dati,
                              VoceDiario voce) {
  auto voci = leggi_diario(cartella_dati, ops);
  if (!voci) return errore(voci.error());
  auto stesso = std::find_if(voci->begin(), voci->end(),
                             [&](const VoceDiario& v) { return v.id_run == voce.id_run; });
  if (stesso != voci->end()) {
    if (contiene_ogni_mossa(voce, *stesso)) return false;
    auto nuovo = nuovo_id_run(cartella_dati, voce.creato, ops);
    if (!nuovo) return errore(nuovo.error());
    voce.id_run = std::move(*nuovo);
  }
  voci->push_back(std::move(voce));
  if (auto r = scrivi_diario(cartella_dati, *voci, ops); !r) return errore(r.error());
  return true;
}

// The last whole line of an in-flight record; an error when it cannot be read now, which does
// not mean that it is empty.
Esito<std::optional<FileInVolo>> ultimo_di(const fs::FileBloccato& in_volo) {
  auto byte = in_volo.leggi_tutto();
  if (!byte) return errore(byte.error());
  return ultimo_in_volo(*byte);
}

// The file in flight of a record, settled; nothing in it when the record is empty.
Esito<InVoloSistemato> sistema_registro(fs::OperazioniFile& ops, fs::FileBloccato& in_volo) {
  auto f = ultimo_di(in_volo);
  if (!f) return errore(f.error());
  if (!*f) return InVoloSistemato{};
  return sistema_in_volo(**f, ops);
}

struct Recupero {
  fs::OperazioniFile& ops;
  stdfs::path cartella_dati;
  std::uint32_t aggiunti = 0;

  bool ha_registro(const std::string& id) const {
    return esiste(ops, percorso_registro(cartella_dati, id));
  }

  void registro(const stdfs::path& file, std::string_view nome) {
    // A journal still locked belongs to a run of another process that is going on.
    auto aperto = fs::FileBloccato::apri(file, fs::Apertura::Esistente, ops);
    if (!aperto) return;
    auto byte = aperto->leggi_tutto();
    // Unreadable now does not mean empty: keep it for the next start.
    if (!byte) return;
    const std::string id = senza_estensione(nome);
    auto in_volo = prendi(ops, percorso_in_volo(cartella_dati, id));
    if (in_volo.lasciare) return;
    auto voce = ricostruisci(*byte);
    // Settled under the run's lock, before the run is folded; a record that cannot be read
    // now keeps both files for the next start.
    bool finito = true;
    if (in_volo.file) {
      auto sistemato = sistema_registro(ops, *in_volo.file);
      if (!sistemato) return;
      finito = sistemato->finito;
      const auto& mossa = sistemato->mossa;
      if (mossa && voce &&
          std::find(voce->spostamenti.begin(), voce->spostamenti.end(), *mossa) ==
              voce->spostamenti.end()) {
        voce->spostamenti.push_back(*mossa);
      }
    }
    pulisci_copia(ops, cartella_dati, id);
    if (voce && !voce->spostamenti.empty()) {
      auto aggiunta = aggiungi_se_nuova(ops, cartella_dati, std::move(*voce));
      // Both files stay for the next start, which settles the same way.
      if (!aggiunta) return;
      if (*aggiunta) ++aggiunti;
    }
    // A record whose file could not be settled stays alone for the next start.
    if (in_volo.file && finito) std::move(*in_volo.file).elimina();
    std::move(*aperto).elimina();
  }

  // What an undo cut short had put back is remembered as a finished undo remembers it, with
  // the file that its in-flight record shows back in place. Settled under the undo's lock.
  void rimessi(const stdfs::path& file, std::string_view nome) {
    auto lista = fs::FileBloccato::apri(file, fs::Apertura::Esistente, ops);
    if (!lista) return;
    auto byte = lista->leggi_tutto();
    if (!byte) return;
    auto in_volo = prendi(ops, percorso_in_volo(cartella_dati, senza_estensione(nome)));
    if (in_volo.lasciare) return;
    auto voci = leggi_rimessi(*byte);
    std::optional<FileInVolo> volo;
    if (in_volo.file) {
      auto letto = ultimo_di(*in_volo.file);
      if (!letto) return;
      volo = std::move(*letto);
    }
    const bool dell_annullamento = volo && volo->verso == Verso::Annullamento;
    InVoloSistemato sistemato;
    if (dell_annullamento) sistemato = sistema_in_volo(*volo, ops);
    // The list heard of it already when the crash came after its line.
    if (auto& f = sistemato.rimesso; f && !nomina(voci, f->path)) voci.push_back(std::move(*f));
    // Both stay for the next start, which settles the same way.
    if (!ricorda_ripristinati(cartella_dati, voci, ops)) return;
    // A record whose file could not be settled stays alone for the next start.
    if (dell_annullamento && sistemato.finito) std::move(*in_volo.file).elimina();
    std::move(*lista).elimina();
  }

  // An undo's file in flight, or what a run left once its journal was gone. An undo's list that
  // could not be remembered keeps its record for the next start.
  void in_volo_solo(const stdfs::path& file, std::string_view nome) {
    const std::string id = senza_estensione(nome);
    if (ha_registro(id) || esiste(ops, percorso_rimessi(cartella_dati, id))) return;
    auto in_volo = fs::FileBloccato::apri(file, fs::Apertura::Esistente, ops);
    if (!in_volo) return;
    auto sistemato = sistema_registro(ops, *in_volo);
    if (!sistemato || !sistemato->finito) return;
    std::move(*in_volo).elimina();
  }

  // A copy record of an earlier build whose run journal is gone has no run left that could
  // finish the copy.
  void copia(const std::string& id) {
    if (!ha_registro(id)) pulisci_copia(ops, cartella_dati, id);
  }
};

}  // namespace

std::optional<VoceDiario> ricostruisci_voce(std::string_view byte) {
  auto voce = ricostruisci(byte);
  if (!voce || voce->spostamenti.empty()) return std::nullopt;
  return voce;
}

namespace {

// The file an undo's move back put at its old place, as it is now (as the record has it when
// the look fails); none when nothing, or no regular file, is there.
std::optional<FileRipristinato> rimesso(const FileInVolo& f, fs::OperazioniFile& ops) {
  auto m = ops.stato(f.bersaglio, false);
  if (m) {
    if (m->tipo != fs::TipoVoce::File) return std::nullopt;
    return ripristinato(f.bersaglio, m->dimensione, m->modifica.tv_sec);
  }
  if (m.error() == ENOENT) return std::nullopt;
  return ripristinato(f.bersaglio, f.dimensione, f.modifica_s);
}

}  // namespace

InVoloSistemato sistema_in_volo(const FileInVolo& f, fs::OperazioniFile& ops) {
  const stdfs::path bersaglio(f.bersaglio), provvisorio(f.provvisorio);
  const Voce o = guarda(ops, f.origine);
  // Not done only when the recorded file is still at its origin, or when nothing at all is at
  // the target's name in its folder; anything else, and a look that fails, counts as done:
  // the journal then names the move, and undo judges it with the disk in front of it.
  const bool all_origine = identita_di(o, f.identita);
  const CartellaRaggiunta cartella(ops, f.bersaglio);
  const fs::Luogo al_bersaglio = cartella.luogo(bersaglio.filename());
  const Voce t = cartella.raggiunta() ? guarda(ops, al_bersaglio) : Voce{Voce::Tipo::Ignoto, {}};
  InVoloSistemato out;
  // What this look could not see may hold a file of ours: the record stays for the next one.
  out.finito = !cartella.ignota() && (!cartella.raggiunta() || t.tipo != Voce::Tipo::Ignoto);
  bool avvenuto = !all_origine && t.tipo != Voce::Tipo::Assente;
  // The very file that a rename or a hard link made, or the copy renamed into place.
  const bool nostro = identita_di(t, f.identita) || identita_di(t, f.copia);
  if (all_origine && nostro) {
    auto uguale = stesso_contenuto(ops, f.origine, al_bersaglio);
    if (!uguale || (*uguale && !ops.elimina(al_bersaglio))) out.finito = false;
  }
  // The temporary copy lies beside the target.
  if (cartella.raggiunta() && provvisorio.parent_path() == bersaglio.parent_path() &&
      !provvisorio.filename().empty()) {
    const fs::Luogo copia = cartella.luogo(provvisorio.filename());
    const Voce p = guarda(ops, copia);
    const bool intera = identita_di(p, f.copia) && p.m.dimensione == f.dimensione;
    if (p.tipo == Voce::Tipo::Ignoto) {
      out.finito = false;
    } else if (!avvenuto && !all_origine && o.tipo == Voce::Tipo::Assente && intera) {
      // The only copy left: it takes the target's name, never replacing anything.
      auto posto = fs::rinomina_esclusiva(ops, copia, al_bersaglio);
      avvenuto = posto && *posto == fs::Posto::Fatto;
      if (!posto) out.finito = false;
    } else if (p.tipo == Voce::Tipo::File && (!f.copia || identita_di(p, f.copia)) &&
               (o.tipo == Voce::Tipo::File || nostro)) {
      // Never the only copy left: only while the file is whole at its origin or its target.
      if (!ops.elimina(copia)) out.finito = false;
    }
  }
  if (!avvenuto) return out;
  out.mossa = MovimentoDiario{f.origine, f.bersaglio, f.rinominato};
  if (f.verso == Verso::Annullamento) out.rimesso = rimesso(f, ops);
  return out;
}

std::uint32_t recupera_registri_orfani(const stdfs::path& cartella_dati, fs::OperazioniFile& ops) {
  Recupero r{ops, cartella_dati, 0};
  // Names first: removing entries while a listing is open may skip others.
  auto elenco = ops.elenca(cartella_dati);
  if (!elenco) return 0;
  const auto& nomi = *elenco;
  // An undo's list first, while its file in flight can still tell whether it went back.
  for (const auto& nome : nomi) {
    if (estensione(nome) == ESTENSIONE_RIMESSI) r.rimessi(cartella_dati / nome, nome);
  }
  for (const auto& nome : nomi) {
    if (estensione(nome) == ESTENSIONE_REGISTRO) r.registro(cartella_dati / nome, nome);
  }
  // Then what no journal took care of.
  const std::string copia_tmp = "." + std::string(ESTENSIONE_COPIA) + ".tmp";
  for (const auto& nome : nomi) {
    auto est = estensione(nome);
    if (est == ESTENSIONE_IN_VOLO) r.in_volo_solo(cartella_dati / nome, nome);
    if (est == ESTENSIONE_COPIA) r.copia(senza_estensione(nome));
    if (nome.size() > copia_tmp.size() && nome.ends_with(copia_tmp)) {
      r.copia(nome.substr(0, nome.size() - copia_tmp.size()));
    }
  }
  return r.aggiunti;
}

}  // namespace velmasta::records
