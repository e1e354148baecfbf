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

// Whether a look found the very file that a record knows by `i`, taken on the file system
// marked `marchio_i`: on that file system (by its mark where both have one, else by device),
// with that inode and, where both tell it, that birth, so that an inode number given again to
// a new file is not taken for it. Only for file systems that keep their inode numbers.
bool stessa_identita(const Voce& v, const std::optional<std::string>& marchio_qui,
                     const IdentitaFile& i, const std::optional<std::string>& marchio_i) {
  if (v.tipo != Voce::Tipo::File) return false;
  const bool stesso_disco =
      marchio_qui && marchio_i ? *marchio_qui == *marchio_i : v.m.volume == i.volume;
  const auto nascita = identita_di(v.m).nascita;
  return stesso_disco && v.m.inode == i.inode && (!i.nascita || !nascita || *i.nascita == *nascita);
}

// Whether a file has the size and the modification time that the record names, the time to
// the two seconds of a FAT disk: what a copy keeps of a file on a disk that numbers its inodes
// afresh at each mount.
bool stesso_aspetto(const Voce& v, const FileInVolo& f) {
  if (v.tipo != Voce::Tipo::File || v.m.dimensione != f.dimensione) return false;
  const std::int64_t secondi = v.m.modifica.tv_sec - f.modifica_s;
  if (secondi < -3 || secondi > 3) return false;
  const std::int64_t nano = secondi * 1'000'000'000 + (v.m.modifica.tv_nsec - f.modifica_ns);
  return nano > -2'000'000'000 && nano < 2'000'000'000;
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

// How the bytes of one file stand to another's.
enum class Confronto {
  Uguali,   // the same bytes
  Inizio,   // the first holds the start of the second, and less
  Diversi,  // anything else
};

// Reads up to `quanti` bytes, however the reads come; fewer only at the end of the file.
fs::EsitoOs<std::size_t> leggi_pieno(fs::OperazioniFile& ops, int fd, char* dati,
                                     std::size_t quanti) {
  std::size_t letti = 0;
  while (letti < quanti) {
    auto n = ops.leggi(fd, dati + letti, quanti - letti);
    if (!n) return fs::errore_numero(n.error());
    if (*n == 0) break;
    letti += *n;
  }
  return letti;
}

// The bytes of `a` against those of `b`, neither opened through a link; none when a call
// failed.
std::optional<Confronto> confronta(fs::OperazioniFile& ops, const fs::Luogo& a,
                                   const fs::Luogo& b) {
  auto fa = ops.apri_lettura(a, false);
  if (!fa) return std::nullopt;
  fs::DescrittoreAperto da(ops, *fa);
  auto fb = ops.apri_lettura(b, false);
  if (!fb) return std::nullopt;
  fs::DescrittoreAperto db(ops, *fb);
  std::vector<char> x(1 << 16), y(1 << 16);
  for (;;) {
    auto n = leggi_pieno(ops, da.get(), x.data(), x.size());
    if (!n) return std::nullopt;
    auto m = leggi_pieno(ops, db.get(), y.data(), *n == 0 ? 1 : *n);
    if (!m) return std::nullopt;
    if (*n == 0) return *m == 0 ? Confronto::Uguali : Confronto::Inizio;
    if (*m < *n) return Confronto::Diversi;
    if (!std::equal(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(*n), y.begin())) {
      return Confronto::Diversi;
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

// When a run identifier "run-{creato}-{n}" says the run started: its time, then its count;
// (0, 0) for any other name.
std::pair<std::uint64_t, std::uint64_t> avvio_di(std::string_view id) {
  constexpr std::string_view PREFISSO = "run-";
  if (!id.starts_with(PREFISSO)) return {0, 0};
  id.remove_prefix(PREFISSO.size());
  std::uint64_t creato = 0, n = 0;
  auto [fine, err] = std::from_chars(id.data(), id.data() + id.size(), creato);
  if (err != std::errc() || fine == id.data() || fine == id.data() + id.size() || *fine != '-') {
    return {0, 0};
  }
  auto [fine_n, err_n] = std::from_chars(fine + 1, id.data() + id.size(), n);
  if (err_n != std::errc() || fine_n == fine + 1) n = 0;
  return {creato, n};
}

// Where the entry of run `id` goes among the others: after every run that started before it,
// never after a newer one.
std::vector<VoceDiario>::iterator posto_della_corsa(std::vector<VoceDiario>& voci,
                                                    std::string_view id) {
  const auto avvio = avvio_di(id);
  return std::find_if(voci.begin(), voci.end(), [&](const VoceDiario& v) {
    return std::pair{v.creato, avvio_di(v.id_run).second} > avvio;
  });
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

  // Whether a move of an undo cut short is over: not, or once nothing is left at the place the
  // run put its file (a file the undo's list names as back), or for certain (the move in flight,
  // which a start saw back: what stands at the run's place now is another file).
  enum class Tornato { No, SeLibero, Certo };

  // The moves of an undo cut short that are over (as `tornato` says) leave the run's entry: the
  // undo would have taken them off. An entry left with no move goes; the others keep their
  // place. False when a move could not be judged (its place could not be looked at), or the
  // journal could not be read or written back: what names those files as back must stay for a
  // later start.
  bool togli_tornati(const std::string& id,
                     const std::function<Tornato(const MovimentoDiario&)>& tornato) {
    auto voci = leggi_diario(cartella_dati, ops);
    if (!voci) return false;
    bool giudicati = true, cambiato = false;
    for (auto& v : *voci) {
      if (v.id_run != id) continue;
      cambiato |= std::erase_if(v.spostamenti, [&](const MovimentoDiario& m) {
                    const Tornato t = tornato(m);
                    if (t != Tornato::SeLibero) return t == Tornato::Certo;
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
      if (tornato_in_volo && m.a == volo->origine) return Tornato::Certo;
      return tornati.contains(m.da) ? Tornato::SeLibero : Tornato::No;
    });
    if (!tolti) return;
    // A record whose file could not be settled stays alone for the next start.
    if (dell_annullamento && sistemato.finito) std::move(*in_volo.file).elimina();
    std::move(*lista).elimina();
  }

  // What a later start completes is recorded where its run or undo would have recorded it: a
  // run's move in its entry, once (a new entry of the run, under the record's root, when there
  // is none, placed by when the run started, so that the runs after it stay newer; a record of
  // an earlier build, which names no root, adds no entry); an undo's file put back in
  // "ripristinati.json", its move then off the run's entry. False when that could not be
  // written.
  bool registra_compiuto(const std::string& id, const FileInVolo& f, const InVoloSistemato& s) {
    if (!s.mossa) return true;
    if (f.verso == Verso::Annullamento) {
      if (!s.rimesso) return true;
      if (!ricorda_ripristinati(cartella_dati, {*s.rimesso}, ops)) return false;
      return !s.finito || togli_tornati(id, [&](const MovimentoDiario& m) {
        return m.a == f.origine ? Tornato::Certo : Tornato::No;
      });
    }
    auto voci = leggi_diario(cartella_dati, ops);
    if (!voci) return false;
    if (tiene(*voci, *s.mossa)) return true;
    auto voce = std::find_if(voci->begin(), voci->end(),
                             [&](const VoceDiario& v) { return v.id_run == id; });
    if (voce != voci->end()) {
      voce->spostamenti.push_back(*s.mossa);
    } else if (f.radice_bersaglio) {
      voci->insert(posto_della_corsa(*voci, id),
                   {id, avvio_di(id).first, *f.radice_bersaglio, {*s.mossa}, {}});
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

// The file an undo's move back put at its old place, as it was found there; none when no
// regular file is there.
std::optional<FileRipristinato> rimesso(const FileInVolo& f, const Voce& qui) {
  if (qui.tipo != Voce::Tipo::File) return std::nullopt;
  return ripristinato(f.bersaglio, qui.m.dimensione, qui.m.modifica.tv_sec);
}

// The name of a file beside the target, when the record's `percorso` lies in the target's
// folder.
std::optional<fs::Luogo> accanto(const LatoTrovato& lato_t, const FileInVolo& f,
                                 const std::string& percorso) {
  const stdfs::path qui(percorso);
  if (!lato_t.raggiunta() || qui.filename().empty() ||
      qui.parent_path() != stdfs::path(f.bersaglio).parent_path()) {
    return std::nullopt;
  }
  return lato_t.luogo(qui.filename());
}

// What a start finds of a move in flight.
struct Sguardo {
  // The origin's side, walked down from its root; none for a record of an earlier build,
  // whose origin is looked at by path.
  std::optional<LatoTrovato> lato_o;
  LatoTrovato lato_t;
  Voce o, t;
  // The temporary copy, and the name a start was filling, where they lie beside the target.
  std::optional<fs::Luogo> luogo_p, luogo_r;
  Voce p{Voce::Tipo::Assente, {}};
  Voce r{Voce::Tipo::Assente, {}};

  Sguardo(const FileInVolo& f, fs::OperazioniFile& ops)
      : lato_t(ops, f.bersaglio, f.radice_bersaglio, f.marchio_bersaglio) {
    if (f.radice_origine) lato_o.emplace(ops, f.origine, f.radice_origine, f.marchio_origine);
    o = lato_o ? lato_o->guarda() : guarda(ops, f.origine);
    t = lato_t.guarda();
    luogo_p = accanto(lato_t, f, f.provvisorio);
    if (luogo_p) p = guarda(ops, *luogo_p);
    if (f.ricopia) luogo_r = accanto(lato_t, f, *f.ricopia);
    if (luogo_r) r = guarda(ops, *luogo_r);
  }
  // A disk the move was written on is away: nothing can be decided about it.
  bool via() const { return lato_t.via() || (lato_o && lato_o->via()); }
  // Every place was looked at: nothing failed, no link stood on the way.
  bool visto() const {
    return o.tipo != Voce::Tipo::Ignoto && t.tipo != Voce::Tipo::Ignoto &&
           p.tipo != Voce::Tipo::Ignoto && r.tipo != Voce::Tipo::Ignoto;
  }
  fs::Luogo luogo_o(const FileInVolo& f) const {
    return lato_o ? lato_o->luogo() : fs::Luogo(f.origine);
  }
  fs::Luogo luogo_t() const { return lato_t.luogo(); }
  // The file at the target is our copy: by its identity where the disk keeps inode numbers,
  // else by what the copy kept of the file once its temporary name is gone.
  bool copia_al_bersaglio(const FileInVolo& f) const {
    if (!f.copia) return false;
    if (f.inode_stabili_bersaglio) {
      return stessa_identita(t, lato_t.marchio(), *f.copia, f.marchio_bersaglio);
    }
    return stesso_aspetto(t, f) && p.tipo == Voce::Tipo::Assente;
  }
  // The file at the target is the original that a rename brought there: by its identity, or,
  // where inode numbers do not last, by what it was, where the move could be a rename (both
  // folders on one device) and no copy was made.
  bool originale_al_bersaglio(const FileInVolo& f) const {
    if (f.inode_stabili_origine && f.inode_stabili_bersaglio) {
      return stessa_identita(t, lato_t.marchio(), f.identita, f.marchio_origine);
    }
    return !f.copia && f.volume_bersaglio == f.identita.volume && stesso_aspetto(t, f) &&
           p.tipo == Voce::Tipo::Assente;
  }
  // The origin and the target are one file under two names (a link made on the way to a
  // rename where the disk has no rename that refuses to replace).
  bool collegati() const {
    return o.tipo == Voce::Tipo::File && t.tipo == Voce::Tipo::File && o.m.volume == t.m.volume &&
           o.m.inode == t.m.inode;
  }
};

// The bytes that a start weighs before it removes or places anything; none where a read
// failed, and then nothing is touched.
struct Confronti {
  std::optional<Confronto> t_o;  // the target against the origin
  std::optional<Confronto> p_o;  // the temporary copy against the origin
  std::optional<Confronto> p_t;  // the temporary copy against the target
  std::optional<Confronto> r_p;  // what a start was filling against the temporary copy
};

// What a start does about a move in flight, decided from the looks and the bytes.
struct Scelta {
  bool avvenuto = false;  // the move counts as done
  // Our file at the target goes: a copy, or a second name, of the bytes at the origin.
  bool togli_bersaglio = false;
  // What a start was filling goes: the placing of the copy starts again.
  bool togli_ricopia = false;
  // The temporary copy stays, goes (its bytes are elsewhere), is put in place as the move, or,
  // holding what the file never was as a whole, is put beside the target as a file of its own.
  enum class Copia { Resta, Via, AlPosto, Accanto } copia = Copia::Resta;
};

bool uguali(const std::optional<Confronto>& c) { return c == Confronto::Uguali; }
bool inizio(const std::optional<Confronto>& c) {
  return c == Confronto::Uguali || c == Confronto::Inizio;
}

class Sistemazione {
 public:
  Sistemazione(const FileInVolo& f, fs::OperazioniFile& ops, Decisione prima,
               AnnotazioniInVolo* registro)
      : f_(f), ops_(ops), prima_(prima), registro_(registro), s_(f, ops) {}

  InVoloSistemato sistema() {
    // While a disk is away, or a place or the decision cannot be seen, nothing is removed or
    // counted: a later start that sees everything decides as if this one had not run.
    if (s_.via() || !s_.visto() || prima_ == Decisione::Ignota) return {{}, {}, false};
    auto confronti = confronta_tutto();
    if (!confronti) return {{}, {}, false};
    const Scelta c = scegli(*confronti);
    return agisci(c);
  }

 private:
  bool nostro_al_bersaglio() const {
    return s_.copia_al_bersaglio(f_) || s_.originale_al_bersaglio(f_);
  }

  std::optional<Confronto> confronto(const Voce& a, const fs::Luogo& la, const Voce& b,
                                     const fs::Luogo& lb, bool& fallito) {
    if (a.tipo != Voce::Tipo::File || b.tipo != Voce::Tipo::File) return Confronto::Diversi;
    auto c = confronta(ops_, la, lb);
    if (!c) fallito = true;
    return c;
  }

  std::optional<Confronti> confronta_tutto() {
    bool fallito = false;
    Confronti c;
    const fs::Luogo o = s_.luogo_o(f_), t = s_.luogo_t();
    if (prima_ == Decisione::Nessuna && s_.copia_al_bersaglio(f_) && !s_.collegati()) {
      c.t_o = confronto(s_.t, t, s_.o, o, fallito);
    }
    if (s_.p.tipo == Voce::Tipo::File) {
      c.p_o = confronto(s_.p, *s_.luogo_p, s_.o, o, fallito);
      c.p_t = confronto(s_.p, *s_.luogo_p, s_.t, t, fallito);
    }
    if (f_.ricopia && s_.r.tipo == Voce::Tipo::File && s_.p.tipo == Voce::Tipo::File) {
      c.r_p = confronto(s_.r, *s_.luogo_r, s_.p, *s_.luogo_p, fallito);
    }
    if (fallito) return std::nullopt;
    return c;
  }

  Scelta scegli(const Confronti& c) const {
    Scelta out;
    // The part a start made while filling a name beside the target: the copy still holds it.
    out.togli_ricopia = inizio(c.r_p);
    const bool ricopia_al_bersaglio = out.togli_ricopia && *f_.ricopia == f_.bersaglio;
    const bool nostro = !ricopia_al_bersaglio && nostro_al_bersaglio();
    if (prima_ == Decisione::Fatto) {
      // The journal, or the list of files put back, names the file at the target.
      out.avvenuto = true;
    } else if (!ricopia_al_bersaglio && (s_.collegati() || uguali(c.t_o))) {
      out.togli_bersaglio = true;
    } else {
      out.avvenuto = nostro;
    }
    if (s_.p.tipo != Voce::Tipo::File) return out;
    // The file the move is about once the target holds it: ours, or the one the journal names.
    const bool bersaglio_del_file = !ricopia_al_bersaglio && (nostro || prima_ == Decisione::Fatto);
    const bool intera = f_.copia && s_.p.m.dimensione == f_.dimensione;
    bool altrove;
    if (intera) {
      altrove = uguali(c.p_o) || (out.avvenuto && bersaglio_del_file && uguali(c.p_t));
    } else {
      // A copy cut short: its bytes must be the start of the file that is still there.
      altrove = inizio(c.p_o) || (bersaglio_del_file && inizio(c.p_t)) ||
                (s_.p.m.dimensione == 0 && f_.dimensione > 0);
    }
    if (altrove) {
      out.copia = Scelta::Copia::Via;
    } else if (!out.avvenuto && s_.p.m.dimensione == f_.dimensione) {
      // The only copy of the file: whole, whether or not the record heard of it whole.
      out.copia = Scelta::Copia::AlPosto;
    } else {
      out.copia = Scelta::Copia::Accanto;
    }
    return out;
  }

  InVoloSistemato agisci(const Scelta& c) {
    InVoloSistemato out;
    Voce t = s_.t;
    if (c.togli_ricopia) {
      if (!ops_.elimina(*s_.luogo_r)) return {{}, {}, false};
      if (*f_.ricopia == f_.bersaglio) t = {Voce::Tipo::Assente, {}};
    }
    if (c.togli_bersaglio) {
      if (ops_.elimina(s_.luogo_t())) {
        t = {Voce::Tipo::Assente, {}};
      } else {
        out.finito = false;
      }
    }
    if (c.copia == Scelta::Copia::Via && !ops_.elimina(*s_.luogo_p)) out.finito = false;
    bool avvenuto = c.avvenuto;
    if (c.copia == Scelta::Copia::AlPosto || c.copia == Scelta::Copia::Accanto) {
      const bool come_mossa = c.copia == Scelta::Copia::AlPosto;
      // Where no name could be taken, the copy stays, and so does the record.
      if (colloca(t, come_mossa)) {
        if (come_mossa) {
          avvenuto = true;
          t = s_.p;
        }
      } else {
        out.finito = false;
      }
    }
    if (!avvenuto) return out;
    out.mossa = mossa_di(f_);
    if (f_.verso == Verso::Annullamento) out.rimesso = rimesso(f_, t);
    return out;
  }

  // The name the file would have at its target: a run's takes the origin's, an undo's the old
  // place's.
  std::string nome_di_partenza() const {
    const stdfs::path nome = f_.verso == Verso::Esecuzione ? f_.origine : f_.bersaglio;
    return nome.filename().string();
  }

  // A line that reaches the record before the step it names; none where the record is not
  // this start's to write.
  bool annota(const FileInVolo& nuovo) {
    if (nuovo == f_) return true;
    if (!registro_ || !registro_->annota(nuovo)) return false;
    f_ = nuovo;
    return true;
  }

  // Puts our copy at the target's name or, where something holds it, at the first free
  // numbered name beside it, as a run names a file whose name is taken; a copy that is not the
  // move (`come_mossa` false) always at a numbered name. Nothing is ever replaced. As the move,
  // the place and the copy reach the record first, so that the next start knows the copy
  // there. Where the disk can neither rename without replacing nor link, the copy's bytes go to
  // a new file made under the name, which the record names first. False when no name could be
  // taken.
  bool colloca(const Voce& t, bool come_mossa) {
    const std::string nome = nome_di_partenza();
    const stdfs::path cartella = stdfs::path(f_.bersaglio).parent_path();
    for (std::uint64_t n = come_mossa ? 1 : 2; n <= fs::NUMERI_MASSIMI + 1; ++n) {
      const std::string qui =
          n == 1 ? stdfs::path(f_.bersaglio).filename().string() : fs::nome_numerato(nome, n);
      const fs::Luogo luogo = s_.lato_t.luogo(qui);
      const Voce preso = n == 1 ? t : guarda(ops_, luogo);
      if (preso.tipo == Voce::Tipo::Ignoto) return false;
      if (preso.tipo != Voce::Tipo::Assente) continue;
      FileInVolo nuovo = f_;
      // A name an earlier attempt was to fill is no longer this one's.
      nuovo.ricopia.reset();
      if (come_mossa) {
        nuovo.bersaglio = (cartella / qui).native();
        nuovo.rinominato = f_.rinominato || n > 1;
        nuovo.copia = identita_di(s_.p.m);
        nuovo.dimensione = s_.p.m.dimensione;
        nuovo.modifica_s = s_.p.m.modifica.tv_sec;
        nuovo.modifica_ns = s_.p.m.modifica.tv_nsec;
        if (!annota(nuovo)) return false;
      }
      auto posto = fs::rinomina_atomica(ops_, *s_.luogo_p, luogo);
      if (!posto && posto.error() == ENOTSUP) {
        nuovo.ricopia = (cartella / qui).native();
        if (!annota(nuovo)) return false;
        posto = fs::ricopia_esclusiva(ops_, *s_.luogo_p, luogo);
      }
      if (!posto) return false;
      if (*posto == fs::Posto::Fatto) return true;
    }
    return false;
  }

  FileInVolo f_;
  fs::OperazioniFile& ops_;
  Decisione prima_;
  AnnotazioniInVolo* registro_;
  Sguardo s_;
};

}  // namespace

InVoloSistemato sistema_in_volo(const FileInVolo& f, fs::OperazioniFile& ops, Decisione prima,
                                AnnotazioniInVolo* registro) {
  return Sistemazione(f, ops, prima, registro).sistema();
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
