#include "records/recupero.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "platform/cartella_radice.hpp"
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
  if (!m) {
    const bool assente = m.error() == ENOENT || m.error() == ENOTDIR;
    return {assente ? Voce::Tipo::Assente : Voce::Tipo::Ignoto, {}};
  }
  return {m->tipo == fs::TipoVoce::File ? Voce::Tipo::File : Voce::Tipo::Altro, *m};
}

// Whether what is at a place is the file that a record knows by `i`, taken on the file system
// marked `marchio_i`: where the place's file system is known by a mark too (`marchio_qui`), by
// that mark, the inode and the size the record names (a disk may come back under another
// device number); else by device and inode.
bool e_il_file(const Voce& v, const std::optional<std::string>& marchio_qui,
               const std::optional<IdentitaFile>& i, const std::optional<std::string>& marchio_i,
               std::uint64_t dimensione) {
  if (v.tipo != Voce::Tipo::File || !i) return false;
  if (marchio_qui && marchio_i) {
    return *marchio_qui == *marchio_i && v.m.inode == i->inode && v.m.dimensione == dimensione;
  }
  return v.m.volume == i->volume && v.m.inode == i->inode;
}

// One side of a move, its folder walked down as the writer of its record walked it: from its
// root, following links at and above it and none below (from "/" when the record names no
// root), so that what is found there, or not found, is known to be at that very path. Its
// disk is asked after by the mark the record names.
class LatoTrovato {
 public:
  LatoTrovato(fs::OperazioniFile& ops, const std::string& percorso,
              const std::optional<std::string>& radice, const std::optional<std::string>& marchio)
      : ops_(ops) {
    auto pezzi = fs::pezzi_assoluti(percorso);
    if (!pezzi || pezzi->empty()) return;
    nome_ = std::string(pezzi->back());
    radice_.emplace(radice && fs::sotto_a(*radice, *pezzi) ? *radice : "/");
    auto catena = radice_->cartella_di(ops, *pezzi, false);
    disco_ = fs::disco_della_cartella(ops, *radice_, catena, marchio);
    if (disco_ != fs::Disco::Presente) return;
    if (catena.catena == fs::Catena::Pronta) cartella_ = catena.cartella;
    // A folder that is not there on the disk it was written on, the root included, holds
    // nothing of ours.
    assente_ = catena.catena != fs::Catena::Pronta;
    marchio_ = marchio;
  }
  bool raggiunta() const { return cartella_ >= 0; }
  bool via() const { return disco_ == fs::Disco::Via; }
  // The mark of the file system the files found here lie on, once known to be the record's.
  const std::optional<std::string>& marchio() const { return marchio_; }
  // The place itself, and a name beside it, in that folder.
  fs::Luogo luogo() const { return luogo(nome_); }
  fs::Luogo luogo(const stdfs::path& nome) const { return fs::Luogo(cartella_, nome); }
  // What is at the place: nothing when its folder is missing, unknown when the folder could
  // not be reached (a link on the way, a failure, its disk away).
  Voce guarda() const { return guarda(nome_); }
  Voce guarda(const stdfs::path& nome) const {
    if (raggiunta()) return velmasta::records::guarda(ops_, luogo(nome));
    return {assente_ ? Voce::Tipo::Assente : Voce::Tipo::Ignoto, {}};
  }

 private:
  fs::OperazioniFile& ops_;
  std::optional<fs::CartellaRadice> radice_;
  std::string nome_;
  fs::Disco disco_ = fs::Disco::Ignoto;
  int cartella_ = -1;
  bool assente_ = false;
  std::optional<std::string> marchio_;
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

// A record that a start settles: the new target it chooses for a copy reaches it first.
class RigheDelRegistro final : public AnnotazioniInVolo {
 public:
  explicit RigheDelRegistro(fs::FileBloccato& file) : file_(file) {}
  Esito<void> annota(const FileInVolo& f) override {
    return file_.aggiungi_riga(serializza_in_volo(f));
  }

 private:
  fs::FileBloccato& file_;
};

// The last whole line of an in-flight record; an error when it cannot be read now, which does
// not mean that it is empty.
Esito<std::optional<FileInVolo>> ultimo_di(const fs::FileBloccato& in_volo) {
  auto byte = in_volo.leggi_tutto();
  if (!byte) return errore(byte.error());
  return ultimo_in_volo(*byte);
}

MovimentoDiario mossa_di(const FileInVolo& f) { return {f.origine, f.bersaglio, f.rinominato}; }

bool tiene(const VoceDiario& voce, const MovimentoDiario& m) {
  return std::find(voce.spostamenti.begin(), voce.spostamenti.end(), m) != voce.spostamenti.end();
}

bool tiene(const std::vector<VoceDiario>& voci, const MovimentoDiario& m) {
  return std::any_of(voci.begin(), voci.end(), [&](const VoceDiario& v) { return tiene(v, m); });
}

// The start time that a run identifier "run-{creato}-{n}" carries; 0 for any other name.
std::uint64_t creato_di(std::string_view id) {
  constexpr std::string_view PREFISSO = "run-";
  if (!id.starts_with(PREFISSO)) return 0;
  id.remove_prefix(PREFISSO.size());
  std::uint64_t creato = 0;
  auto [fine, err] = std::from_chars(id.data(), id.data() + id.size(), creato);
  return err == std::errc() && fine != id.data() && *fine == '-' ? creato : 0;
}

struct Recupero {
  fs::OperazioniFile& ops;
  stdfs::path cartella_dati;
  std::uint32_t aggiunti = 0;

  bool ha_registro(const std::string& id) const {
    return esiste(ops, percorso_registro(cartella_dati, id));
  }

  // The record's file in flight, settled as the earlier decisions have it.
  InVoloSistemato sistema(fs::FileBloccato& in_volo, const FileInVolo& f,
                          const std::vector<FileRipristinato>& lista = {},
                          const VoceDiario* voce = nullptr) {
    RigheDelRegistro righe(in_volo);
    return sistema_in_volo(f, ops, decisione_presa(cartella_dati, f, lista, voce, ops), &righe);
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
      auto f = ultimo_di(*in_volo.file);
      if (!f) return;
      if (*f) {
        auto sistemato = sistema(*in_volo.file, **f, {}, voce ? &*voce : nullptr);
        finito = sistemato.finito;
        if (sistemato.mossa && voce && !tiene(*voce, *sistemato.mossa)) {
          voce->spostamenti.push_back(*sistemato.mossa);
        }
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

  // The moves of an undo cut short whose files are back (those `tornato` picks) leave the run's
  // entry, where nothing is left at the place the run put them: the undo would have taken them
  // off. An entry left with no move goes; the others keep their place. False when a move could
  // not be judged (its place could not be looked at), or the journal could not be read or
  // written back: what names those files as back must stay for a later start.
  bool togli_tornati(const std::string& id,
                     const std::function<bool(const MovimentoDiario&)>& tornato) {
    auto voci = leggi_diario(cartella_dati, ops);
    if (!voci) return false;
    bool giudicati = true, cambiato = false;
    for (auto& v : *voci) {
      if (v.id_run != id) continue;
      cambiato |= std::erase_if(v.spostamenti, [&](const MovimentoDiario& m) {
                    if (!tornato(m)) return false;
                    auto qui = LatoTrovato(ops, m.a, v.destinazione_root, std::nullopt).guarda();
                    if (qui.tipo == Voce::Tipo::Ignoto) giudicati = false;
                    return qui.tipo == Voce::Tipo::Assente;
                  }) > 0;
    }
    if (cambiato) {
      std::erase_if(*voci,
                    [&](const VoceDiario& v) { return v.id_run == id && v.spostamenti.empty(); });
      if (!scrivi_diario(cartella_dati, *voci, ops)) return false;
    }
    return giudicati;
  }

  // What an undo cut short had put back is remembered as a finished undo remembers it, with
  // the file that its in-flight record shows back in place. Settled under the undo's lock.
  void rimessi(const stdfs::path& file, std::string_view nome) {
    auto lista = fs::FileBloccato::apri(file, fs::Apertura::Esistente, ops);
    if (!lista) return;
    auto byte = lista->leggi_tutto();
    if (!byte) return;
    const std::string id = senza_estensione(nome);
    auto in_volo = prendi(ops, percorso_in_volo(cartella_dati, id));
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
    if (dell_annullamento) sistemato = sistema(*in_volo.file, *volo, voci);
    // The move under way leaves the run only once its record is settled: by the place the run
    // put its file, which a copy put at a numbered name does not change.
    std::set<std::string> tornati;
    for (const auto& f : voci) {
      if (!dell_annullamento || sistemato.finito || f.path != volo->bersaglio) {
        tornati.insert(f.path);
      }
    }
    const bool tornato_in_volo = sistemato.rimesso && sistemato.finito;
    if (auto& f = sistemato.rimesso) {
      // The list heard of it already when the crash came after its line.
      if (!nomina(voci, f->path)) voci.push_back(std::move(*f));
    }
    // Both stay for the next start, which settles the same way.
    if (!ricorda_ripristinati(cartella_dati, voci, ops)) return;
    const bool tolti = togli_tornati(id, [&](const MovimentoDiario& m) {
      return tornati.contains(m.da) || (tornato_in_volo && m.a == volo->origine);
    });
    if (!tolti) return;
    // A record whose file could not be settled stays alone for the next start.
    if (dell_annullamento && sistemato.finito) std::move(*in_volo.file).elimina();
    std::move(*lista).elimina();
  }

  // What a later start completes is recorded where its run or undo would have recorded it: a
  // run's move in its entry, once (a new entry of the run, under the record's root, when there
  // is none; a record of an earlier build, which names no root, adds no entry); an undo's file
  // put back in "ripristinati.json", its move then off the run's entry. False when that could
  // not be written.
  bool registra_compiuto(const std::string& id, const FileInVolo& f, const InVoloSistemato& s) {
    if (!s.mossa) return true;
    if (f.verso == Verso::Annullamento) {
      if (!s.rimesso) return true;
      if (!ricorda_ripristinati(cartella_dati, {*s.rimesso}, ops)) return false;
      return !s.finito ||
             togli_tornati(id, [&](const MovimentoDiario& m) { return m.a == f.origine; });
    }
    auto voci = leggi_diario(cartella_dati, ops);
    if (!voci) return false;
    if (tiene(*voci, *s.mossa)) return true;
    auto voce = std::find_if(voci->begin(), voci->end(),
                             [&](const VoceDiario& v) { return v.id_run == id; });
    if (voce != voci->end()) {
      voce->spostamenti.push_back(*s.mossa);
    } else if (f.radice_bersaglio) {
      voci->push_back({id, creato_di(id), *f.radice_bersaglio, {*s.mossa}, {}});
    } else {
      return true;
    }
    return scrivi_diario(cartella_dati, *voci, ops).has_value();
  }

  // A record left alone: an undo's file in flight, what a run left once its journal was gone,
  // or a record an undo put aside. A record whose journal or list is still there waits for it.
  void in_volo_solo(const stdfs::path& file, std::string_view nome) {
    const std::string stem = senza_estensione(nome);
    if (ha_registro(stem) || esiste(ops, percorso_rimessi(cartella_dati, stem))) return;
    auto in_volo = fs::FileBloccato::apri(file, fs::Apertura::Esistente, ops);
    if (!in_volo) return;
    auto f = ultimo_di(*in_volo);
    if (!f) return;
    if (*f) {
      auto sistemato = sistema(*in_volo, **f);
      if (!registra_compiuto(std::string(id_run_del_registro(stem)), **f, sistemato)) return;
      if (!sistemato.finito) return;
    }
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

Decisione decisione_presa(const stdfs::path& cartella_dati, const FileInVolo& f,
                          const std::vector<FileRipristinato>& lista, const VoceDiario* voce,
                          fs::OperazioniFile& ops) {
  if (f.verso == Verso::Annullamento) {
    if (nomina(lista, f.bersaglio)) return Decisione::Fatto;
    // A damaged store names nothing, as the pass and remembering read it.
    auto ricordati = ripristinati_leggibili(cartella_dati, ops);
    if (!ricordati) return Decisione::Ignota;
    return nomina(*ricordati, f.bersaglio) ? Decisione::Fatto : Decisione::Nessuna;
  }
  const MovimentoDiario m = mossa_di(f);
  if (voce && tiene(*voce, m)) return Decisione::Fatto;
  auto voci = leggi_diario(cartella_dati, ops);
  if (!voci) return Decisione::Ignota;
  return tiene(*voci, m) ? Decisione::Fatto : Decisione::Nessuna;
}

namespace {

// The file an undo's move back put at its old place, as it was found there (as the record has
// it when the look failed); none when nothing, or no regular file, is there.
std::optional<FileRipristinato> rimesso(const FileInVolo& f, const Voce& qui) {
  switch (qui.tipo) {
    case Voce::Tipo::File:
      return ripristinato(f.bersaglio, qui.m.dimensione, qui.m.modifica.tv_sec);
    case Voce::Tipo::Ignoto:
      return ripristinato(f.bersaglio, f.dimensione, f.modifica_s);
    case Voce::Tipo::Assente:
    case Voce::Tipo::Altro:
      break;
  }
  return std::nullopt;
}

// What a start finds of a move in flight.
struct Sguardo {
  // The origin's side, walked down from its root; none for a record of an earlier build,
  // whose origin is looked at by path, and where nothing is ever removed.
  std::optional<LatoTrovato> lato_o;
  LatoTrovato lato_t;
  Voce o, t;
  // The temporary copy, when it lies beside the target and that folder was reached.
  std::optional<fs::Luogo> luogo_p;
  Voce p{Voce::Tipo::Assente, {}};
  bool all_origine = false;  // the recorded file is still at its origin
  // At the target, the very file that a rename or a hard link made, or the copy renamed into
  // place.
  bool nostro = false;
  bool copia_nostra = false;  // the temporary file is our copy
  bool copia_intera = false;  // and it is whole

  Sguardo(const FileInVolo& f, fs::OperazioniFile& ops)
      : lato_t(ops, f.bersaglio, f.radice_bersaglio, f.marchio_bersaglio) {
    if (f.radice_origine) lato_o.emplace(ops, f.origine, f.radice_origine, f.marchio_origine);
    o = lato_o ? lato_o->guarda() : guarda(ops, f.origine);
    t = lato_t.guarda();
    const stdfs::path bersaglio(f.bersaglio), provvisorio(f.provvisorio);
    if (lato_t.raggiunta() && provvisorio.parent_path() == bersaglio.parent_path() &&
        !provvisorio.filename().empty()) {
      luogo_p = lato_t.luogo(provvisorio.filename());
      p = guarda(ops, *luogo_p);
    }
    const auto& mo = lato_o ? lato_o->marchio() : std::nullopt;
    const auto& mt = lato_t.marchio();
    all_origine = e_il_file(o, mo, f.identita, f.marchio_origine, f.dimensione);
    nostro = e_il_file(t, mt, f.identita, f.marchio_origine, f.dimensione) ||
             e_il_file(t, mt, f.copia, f.marchio_bersaglio, f.dimensione);
    copia_nostra = e_il_file(p, mt, f.copia, f.marchio_bersaglio, f.dimensione);
    copia_intera = copia_nostra && p.m.dimensione == f.dimensione;
  }
  // A disk the move was written on is away: nothing can be decided about it.
  bool via() const { return lato_t.via() || (lato_o && lato_o->via()); }
  bool origine_raggiunta() const { return lato_o && lato_o->raggiunta(); }
  fs::Luogo luogo_o(const FileInVolo& f) const {
    return lato_o ? lato_o->luogo() : fs::Luogo(f.origine);
  }
};

// What a start does about a move in flight, decided from the looks alone.
struct Scelta {
  bool avvenuto = false;  // the move counts as done
  bool finito = true;     // nothing of ours can be left that the looks did not see
  // Both the recorded file and our file at the target are there: the one that goes once they
  // hold the same bytes.
  enum class Doppio { Nessuno, Origine, Bersaglio } doppio = Doppio::Nessuno;
  // The temporary copy stays, goes, or, the only copy left, is put in place.
  enum class Copia { Resta, Via, AlPosto } copia = Copia::Resta;
};

Scelta scegli(const FileInVolo& f, const Sguardo& s, Decisione prima) {
  Scelta c;
  c.finito = s.o.tipo != Voce::Tipo::Ignoto && s.t.tipo != Voce::Tipo::Ignoto &&
             s.p.tipo != Voce::Tipo::Ignoto && prima != Decisione::Ignota;
  // Not done only while the recorded file is still at its origin, or when nothing at all is at
  // the target's name in its folder; anything else, and a look that fails, counts as done: the
  // journal then names the move, and undo judges it with the disk in front of it.
  c.avvenuto = !s.all_origine && !(s.lato_t.raggiunta() && s.t.tipo == Voce::Tipo::Assente);
  if (s.all_origine && s.nostro && prima != Decisione::Ignota) {
    // What an earlier start journalled or listed stays done; at the origin, only a place
    // reached by the walk goes.
    c.avvenuto = prima == Decisione::Fatto;
    if (!c.avvenuto) {
      c.doppio = Scelta::Doppio::Bersaglio;
    } else if (s.origine_raggiunta()) {
      c.doppio = Scelta::Doppio::Origine;
    }
  }
  if (s.p.tipo != Voce::Tipo::File) return c;
  if (s.copia_intera && !s.all_origine && !s.nostro && s.o.tipo != Voce::Tipo::Ignoto &&
      s.t.tipo != Voce::Tipo::Ignoto) {
    // The only copy left: it never hides under its temporary name.
    c.copia = Scelta::Copia::AlPosto;
  } else if ((!f.copia || s.copia_nostra) && (s.o.tipo == Voce::Tipo::File || s.nostro)) {
    c.copia = Scelta::Copia::Via;
  }
  return c;
}

// The name the file would have at its target: a run's takes the origin's, an undo's the old
// place's.
std::string nome_di_partenza(const FileInVolo& f) {
  const stdfs::path nome = f.verso == Verso::Esecuzione ? f.origine : f.bersaglio;
  return nome.filename().string();
}

// Puts the only copy left at the target's name or, where something else holds it, at the
// first free numbered name beside it, as a run names a file whose name is taken; nothing is
// ever replaced. A numbered name reaches the record before the copy takes it, so that the next
// start finds the copy there. False when no name could be taken.
bool colloca_copia(fs::OperazioniFile& ops, const Sguardo& s, FileInVolo& f,
                   AnnotazioniInVolo* registro) {
  const std::string nome = nome_di_partenza(f);
  const stdfs::path cartella = stdfs::path(f.bersaglio).parent_path();
  for (std::uint64_t n = 1; n <= fs::NUMERI_MASSIMI + 1; ++n) {
    std::string qui = stdfs::path(f.bersaglio).filename().string();
    if (n > 1) {
      qui = fs::nome_numerato(nome, n);
      auto preso = guarda(ops, s.lato_t.luogo(qui));
      if (preso.tipo == Voce::Tipo::Ignoto) return false;
      if (preso.tipo != Voce::Tipo::Assente) continue;
      FileInVolo numerato = f;
      numerato.bersaglio = (cartella / qui).native();
      numerato.rinominato = true;
      if (!registro || !registro->annota(numerato)) return false;
      f = std::move(numerato);
    } else if (s.t.tipo != Voce::Tipo::Assente) {
      continue;
    }
    auto posto = fs::rinomina_esclusiva(ops, *s.luogo_p, s.lato_t.luogo(qui));
    if (!posto) return false;
    if (*posto == fs::Posto::Fatto) return true;
  }
  return false;
}

}  // namespace

InVoloSistemato sistema_in_volo(const FileInVolo& scritto, fs::OperazioniFile& ops, Decisione prima,
                                AnnotazioniInVolo* registro) {
  Sguardo s(scritto, ops);
  // While a disk is away its record stays, and nothing is removed or counted for it.
  if (s.via()) return {std::nullopt, std::nullopt, false};
  FileInVolo f = scritto;
  Scelta c = scegli(f, s, prima);
  if (c.doppio != Scelta::Doppio::Nessuno) {
    const fs::Luogo all_o = s.luogo_o(f);
    const fs::Luogo al_t = s.lato_t.luogo();
    auto uguale = stesso_contenuto(ops, all_o, al_t);
    const bool o = c.doppio == Scelta::Doppio::Origine;
    if (!uguale || (*uguale && !ops.elimina(o ? all_o : al_t))) c.finito = false;
  }
  Voce t = s.t;
  if (c.copia == Scelta::Copia::Via && !ops.elimina(*s.luogo_p)) c.finito = false;
  if (c.copia == Scelta::Copia::AlPosto) {
    c.avvenuto = colloca_copia(ops, s, f, registro);
    // Where no name could be taken, the copy stays, and so does the record.
    if (c.avvenuto) {
      t = s.p;
    } else {
      c.finito = false;
    }
  }
  InVoloSistemato out;
  out.finito = c.finito;
  if (!c.avvenuto) return out;
  out.mossa = mossa_di(f);
  if (f.verso == Verso::Annullamento) out.rimesso = rimesso(f, t);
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
