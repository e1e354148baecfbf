// The start-up recovery of a copy across disks cut short, when the disk changed before the
// next start: an external disk whose inode numbers come back renumbered, a file edited or
// replaced at the origin, a user's own copy at the target or back at the origin, a record that
// names no marks, a copy whole before the record heard of it. Each start keeps every file that
// is not ours where it is and as it is, leaves the content once at a visible name that the
// journal or the list names (or twice where the user made it twice), nothing of ours hidden and
// no record.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "platform/operazioni_finte.hpp"
#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/recupero.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"
#include "registri_lasciati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

namespace stdfs = std::filesystem;
using prova::leggi;

const std::string ID = "run-9-1";
const std::string CONTENUTO = "il contenuto della fattura";
// Other bytes of the same length.
const std::string ALTRO = "IL CONTENUTO DELLA FATTURA";
const std::string INTERNO = "uuid:interno";
const std::string ESTERNO = "uuid:esterno";
constexpr std::uint64_t DISCO_ESTERNO = 700;
// What a disk that numbers its inodes afresh adds to every number when it comes back.
constexpr std::uint64_t SCARTO_INODE = 1'000'000;

// Which place of the move lies on the external disk: its origin or its target.
enum class Lato { Origine, Bersaglio };

// The move and its disks as the mover saw them.
struct Disposizione {
  Verso verso = Verso::Esecuzione;
  Lato lato = Lato::Bersaglio;
  bool stabili = true;  // the external disk keeps its inode numbers across mounts
  bool marcato = true;  // the disks have marks (udev answers)

  std::string nome() const {
    return std::string(verso == Verso::Esecuzione ? "a run" : "an undo") + ", the " +
           (lato == Lato::Origine ? "origin" : "target") + " on a disk that " +
           (stabili ? "keeps its inodes" : "numbers its inodes afresh") +
           (marcato ? "" : ", no marks");
  }
};

// Every combination of the two directions, the two sides and the two kinds of disk.
std::vector<Disposizione> ogni_disposizione(bool marcato = true) {
  std::vector<Disposizione> out;
  for (Verso v : {Verso::Esecuzione, Verso::Annullamento}) {
    for (Lato l : {Lato::Origine, Lato::Bersaglio}) {
      for (bool stabili : {true, false}) out.push_back({v, l, stabili, marcato});
    }
  }
  return out;
}

// How the external disk comes back at the start: under which device number, and whether its
// inode numbers changed.
struct Ritorno {
  std::uint64_t volume = DISCO_ESTERNO;
  bool inode_nuovi = false;
  std::string nome() const {
    return std::string(volume == DISCO_ESTERNO ? "same device number" : "another device number") +
           (inode_nuovi ? ", inodes renumbered" : "");
  }
};

// Where the kill left the move.
enum class Stato {
  Prima,           // the record's first line only
  MetaCopia,       // the temporary file holds the first bytes
  CopiaSenzaNome,  // the temporary file holds every byte; the record does not name it yet
  CopiaIntera,     // the copy whole under its temporary name, named by the record
  AlBersaglio,     // the copy at the target's name, the original not removed
  FattaNelDiario,  // the original removed and the move journalled (listed, for an undo)
};

std::string nome(Stato s) {
  switch (s) {
    case Stato::Prima:
      return "killed before the copy";
    case Stato::MetaCopia:
      return "killed during the copy";
    case Stato::CopiaSenzaNome:
      return "the copy whole, not yet named";
    case Stato::CopiaIntera:
      return "the copy whole under its temporary name";
    case Stato::AlBersaglio:
      return "the copy at the target, the original kept";
    case Stato::FattaNelDiario:
      return "the move journalled";
  }
  return "";
}

// What a look of the test keeps of a file that must stay untouched.
struct Impronta {
  ino_t inode = 0;
  std::int64_t modifica_ns = 0;
  std::string byte;
  bool operator==(const Impronta&) const = default;
};

Impronta impronta(const stdfs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000 + st.st_mtim.tv_nsec, leggi(p)};
}

// The machine's disk (the test's folder) holds the data folder and one place of the move; an
// external disk, mounted at "esterno", holds the other.
struct Scena {
  prova::CartellaProva t;
  Disposizione d;
  stdfs::path dati = t / "dati";
  stdfs::path esterno = t / "esterno";
  stdfs::path sorgenti, ordinati;  // the run's roots
  std::uint64_t interno = 0;
  FileInVolo f;

  explicit Scena(const Disposizione& disp) : d(disp) {
    const bool corsa = d.verso == Verso::Esecuzione;
    // The run's side that holds the move's external place.
    const bool sorgenti_fuori = corsa == (d.lato == Lato::Origine);
    sorgenti = sorgenti_fuori ? esterno / "sorgenti" : t / "sorgenti";
    ordinati = sorgenti_fuori ? t / "Ordinati" : esterno / "Ordinati";
    stdfs::create_directories(dati);
    stdfs::create_directories(sorgenti);
    stdfs::create_directories(ordinati / "Documenti");
    interno = volume_di(t.radice());
    const stdfs::path da = sorgenti / "fattura.pdf";
    const stdfs::path a = ordinati / "Documenti" / "fattura.pdf";
    f.verso = d.verso;
    f.origine = (corsa ? da : a).native();
    f.bersaglio = (corsa ? a : da).native();
    f.provvisorio = (cartella_bersaglio() / (".velmasta-copia-" + ID + "-4242-0")).native();
    f.radice_origine = (corsa ? sorgenti : ordinati).native();
    f.radice_bersaglio = (corsa ? ordinati : sorgenti).native();
    if (d.marcato) {
      f.marchio_origine = sull_esterno(f.origine) ? ESTERNO : INTERNO;
      f.marchio_bersaglio = sull_esterno(f.bersaglio) ? ESTERNO : INTERNO;
    }
    f.inode_stabili_origine = !sull_esterno(f.origine) || d.stabili;
    f.inode_stabili_bersaglio = !sull_esterno(f.bersaglio) || d.stabili;
    f.volume_bersaglio = visto(cartella_bersaglio()).volume;
    scrivi(f.origine, CONTENUTO);
    const auto m = visto(f.origine);
    f.identita = identita_di(m);
    f.dimensione = m.dimensione;
    f.modifica_s = m.modifica.tv_sec;
    f.modifica_ns = m.modifica.tv_nsec;
  }

  static std::uint64_t volume_di(const stdfs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_dev;
  }
  bool sull_esterno(const stdfs::path& p) const {
    return p.native().starts_with(esterno.native() + "/");
  }
  stdfs::path cartella_bersaglio() const { return stdfs::path(f.bersaglio).parent_path(); }
  stdfs::path numerato(int n) const {
    return cartella_bersaglio() / ("fattura (" + std::to_string(n) + ").pdf");
  }
  void scrivi(const stdfs::path& p, std::string_view byte) const {
    t.scrivi(stdfs::relative(p, t.radice()).string(), byte);
  }

  // The calls of a start that finds the external disk as `r` says; the mover's own are those
  // of the mount it ran under.
  void configura(fs::OperazioniFinte& ops, const Ritorno& r = {}) const {
    ops.marca(interno, d.marcato ? INTERNO : "", true);
    ops.rinumera(esterno, r.volume);
    ops.marca(r.volume, d.marcato ? ESTERNO : "", d.stabili);
    if (r.inode_nuovi) {
      ops.altera(esterno, [](const std::string&, fs::Metadati& m) { m.inode += SCARTO_INODE; });
    }
  }
  // A look as the mover made it.
  fs::Metadati visto(const stdfs::path& p) const {
    fs::OperazioniFinte ops;
    configura(ops);
    auto m = ops.stato(p, false);
    EXPECT_TRUE(m) << p;
    return m ? *m : fs::Metadati{};
  }

  // The disk and the records as the kill left them.
  void lascia(Stato stato) {
    switch (stato) {
      case Stato::Prima:
        break;
      case Stato::MetaCopia:
        scrivi(f.provvisorio, CONTENUTO.substr(0, 5));
        break;
      case Stato::CopiaSenzaNome:
        prova::copia_in(f.origine, f.provvisorio);
        break;
      case Stato::CopiaIntera:
      case Stato::AlBersaglio:
      case Stato::FattaNelDiario: {
        prova::copia_in(f.origine, f.provvisorio);
        const auto m = visto(f.provvisorio);
        f.copia = identita_di(m);
        f.dimensione = m.dimensione;
        f.modifica_s = m.modifica.tv_sec;
        f.modifica_ns = m.modifica.tv_nsec;
        if (stato != Stato::CopiaIntera) stdfs::rename(f.provvisorio, f.bersaglio);
        if (stato == Stato::FattaNelDiario) stdfs::remove(f.origine);
        break;
      }
    }
    prova::lascia_registri(t, dati, ID, ordinati.native(), f);
    if (stato != Stato::FattaNelDiario) return;
    if (d.verso == Verso::Esecuzione) {
      aggiungi_riga(dati / (ID + ".jsonl"),
                    serializza_riga_jsonl({RigaJsonl::Movimento{f.origine, f.bersaglio, false}}));
    } else {
      const auto m = visto(f.bersaglio);
      aggiungi_riga(dati / (ID + ".rimessi"),
                    json::scrivi_compatto(ripristinato_in_json(
                        ripristinato(f.bersaglio, m.dimensione, m.modifica.tv_sec))));
    }
  }
  static void aggiungi_riga(const stdfs::path& p, const std::string& riga) {
    std::ofstream out(p, std::ios::binary | std::ios::app);
    out << riga << '\n';
  }

  // One start, whose calls `prepara` may change further.
  void avvia(const Ritorno& r = {},
             const std::function<void(fs::OperazioniFinte&)>& prepara = {}) const {
    fs::OperazioniFinte ops;
    configura(ops, r);
    if (prepara) prepara(ops);
    recupera_registri_orfani(dati, ops);
  }

  // Every file outside the data folder with its bytes.
  std::map<stdfs::path, std::string> file_utente() const {
    std::map<stdfs::path, std::string> out;
    for (const auto& e : stdfs::recursive_directory_iterator(t.radice())) {
      if (!e.is_directory() && !e.path().native().starts_with(dati.native() + "/")) {
        out[e.path()] = leggi(e.path());
      }
    }
    return out;
  }

  // After a start: exactly `file` outside the data folder; no record; the move counting as done
  // at `posto` (the journal names the run's move there, "ripristinati.json" lists the file put
  // back there) or, without `posto`, counting as nothing; for an undo, the run keeps its move
  // unless its move back counts.
  void verifica(const std::map<stdfs::path, std::string>& file,
                const std::optional<stdfs::path>& posto) const {
    EXPECT_FALSE(prova::registro_rimasto(dati)) << "a record is left";
    EXPECT_EQ(file_utente(), file);
    const MovimentoDiario corsa = prova::mossa_della_corsa(f);
    std::vector<VoceDiario> diario;
    std::vector<std::string> ricordati;
    if (d.verso == Verso::Esecuzione) {
      if (posto) {
        diario.push_back(
            {ID, 9, ordinati.native(), {{f.origine, posto->native(), *posto != f.bersaglio}}, {}});
      }
    } else {
      if (!posto) diario.push_back({ID, 9, ordinati.native(), {corsa}, {}});
      if (posto) ricordati.push_back(posto->native());
    }
    EXPECT_EQ(prova::diario(dati), diario);
    auto lista = leggi_ripristinati(dati);
    ASSERT_TRUE(lista) << lista.error();
    std::vector<std::string> percorsi;
    for (const auto& r : *lista) percorsi.push_back(r.path);
    EXPECT_EQ(percorsi, ricordati);
  }
};

// A disk that numbers its inodes afresh comes back with every number changed, under another
// device number or under the same one: our copy, whole under its temporary name or already at
// the target's name beside the original, goes; the file stays at its origin only, and nothing
// is journalled or listed. The same as when the disk comes back as it went.
TEST(RecuperoCopie, UnDiscoRinumeratoLasciaIlFileSoloAllOrigine) {
  for (const auto& d : ogni_disposizione()) {
    const std::vector<Ritorno> ritorni =
        d.stabili ? std::vector<Ritorno>{{DISCO_ESTERNO, false}, {DISCO_ESTERNO + 1, false}}
                  : std::vector<Ritorno>{
                        {DISCO_ESTERNO, false}, {DISCO_ESTERNO + 1, true}, {DISCO_ESTERNO, true}};
    for (const auto& r : ritorni) {
      for (Stato stato : {Stato::CopiaIntera, Stato::AlBersaglio}) {
        SCOPED_TRACE(d.nome() + "; " + r.nome() + "; " + nome(stato));
        Scena s(d);
        s.lascia(stato);
        s.avvia(r);
        s.verifica({{s.f.origine, CONTENUTO}}, std::nullopt);
      }
    }
  }
}

// The original edited after the kill (grown, rewritten in place with other bytes to the same
// size and time, cut shorter): it stays at its origin as the user left it, and our copy, the
// file as it was, takes the target's name, or the first free numbered one where another file
// holds it; the journal or the list names the copy's place. With marks and without.
TEST(RecuperoCopie, UnOriginaleCambiatoDopoLaCopiaRestaAccantoAllaCopia) {
  enum class Cambio { Allungato, Riscritto, Accorciato };
  struct Caso {
    Stato stato;
    bool preso;  // another file holds the target's name
  };
  for (bool marcato : {true, false}) {
    for (const auto& d : ogni_disposizione(marcato)) {
      for (Cambio cambio : {Cambio::Allungato, Cambio::Riscritto, Cambio::Accorciato}) {
        for (Caso c : {Caso{Stato::CopiaIntera, false}, Caso{Stato::CopiaIntera, true},
                       Caso{Stato::AlBersaglio, false}}) {
          SCOPED_TRACE(d.nome() + "; " + nome(c.stato) + (c.preso ? ", the target taken" : "") +
                       "; change " + std::to_string(static_cast<int>(cambio)));
          Scena s(d);
          s.lascia(c.stato);
          std::map<stdfs::path, std::string> attesi;
          if (c.preso) {
            s.scrivi(s.f.bersaglio, "un altro file");
            attesi[s.f.bersaglio] = "un altro file";
          }
          const stdfs::path origine(s.f.origine);
          switch (cambio) {
            case Cambio::Allungato: {
              std::ofstream(origine, std::ios::binary | std::ios::app) << " e una riga in più";
              break;
            }
            case Cambio::Riscritto: {
              const auto ora = stdfs::last_write_time(origine);
              std::ofstream(origine, std::ios::binary | std::ios::trunc) << ALTRO;
              stdfs::last_write_time(origine, ora);
              break;
            }
            case Cambio::Accorciato:
              stdfs::resize_file(origine, 10);
              break;
          }
          const Impronta cambiato = impronta(origine);
          std::optional<Impronta> altro;
          if (c.preso) altro = impronta(s.f.bersaglio);
          s.avvia();
          EXPECT_EQ(impronta(origine), cambiato);
          if (altro) {
            EXPECT_EQ(impronta(s.f.bersaglio), *altro);
          }
          const stdfs::path posto = c.preso ? s.numerato(2) : stdfs::path(s.f.bersaglio);
          attesi[origine] = cambiato.byte;
          attesi[posto] = CONTENUTO;
          s.verifica(attesi, posto);
        }
      }
    }
  }
}

// The original removed and a new file made at its path that gets its inode number again (on a
// disk that keeps inodes, with no birth, another birth, or even the same one), of the same size
// and time: the new file is left as it is, and our copy takes the target's name as the move.
TEST(RecuperoCopie, UnFileNuovoConLInodeDellOriginaleNonLoSostituisce) {
  enum class Nascita { Nessuna, Altra, Stessa };
  for (const auto& d : ogni_disposizione()) {
    for (Nascita nascita : {Nascita::Nessuna, Nascita::Altra, Nascita::Stessa}) {
      SCOPED_TRACE(d.nome() + "; birth " + std::to_string(static_cast<int>(nascita)));
      Scena s(d);
      s.lascia(Stato::CopiaIntera);
      const stdfs::path origine(s.f.origine);
      const auto ora = stdfs::last_write_time(origine);
      stdfs::remove(origine);
      s.scrivi(origine, ALTRO);
      stdfs::last_write_time(origine, ora);
      const Impronta nuovo = impronta(origine);
      const IdentitaFile registrata = s.f.identita;
      // The test's disk keeps births: the record names one.
      ASSERT_TRUE(registrata.nascita);
      s.avvia({}, [&](fs::OperazioniFinte& ops) {
        ops.altera(origine, [&](const std::string&, fs::Metadati& m) {
          m.inode = registrata.inode;
          if (nascita == Nascita::Nessuna) m.nascita.reset();
          if (nascita == Nascita::Altra) {
            m.nascita = timespec{*registrata.nascita / 1'000'000'000 - 60, 0};
          }
          if (nascita == Nascita::Stessa) {
            m.nascita =
                timespec{*registrata.nascita / 1'000'000'000, *registrata.nascita % 1'000'000'000};
          }
        });
      });
      EXPECT_EQ(impronta(origine), nuovo);
      s.verifica({{origine, ALTRO}, {s.f.bersaglio, CONTENUTO}}, stdfs::path(s.f.bersaglio));
    }
  }
}

// Killed before the copy, or during it, then the user put a copy of their own at the target
// (same bytes, size and time): it is not ours, never removed and never counted. With the
// original kept, our fragment goes (its bytes are the start of the origin's); with the original
// gone, the fragment is the start of nothing of ours: it takes a visible numbered name and
// counts as nothing.
TEST(RecuperoCopie, LaCopiaDellUtenteAlBersaglioNonENostra) {
  for (const auto& d : ogni_disposizione()) {
    for (Stato stato : {Stato::Prima, Stato::MetaCopia}) {
      for (bool originale_via : {false, true}) {
        SCOPED_TRACE(d.nome() + "; " + nome(stato) +
                     (originale_via ? "; the original removed" : "; the original kept"));
        Scena s(d);
        s.lascia(stato);
        prova::copia_in(s.f.origine, s.f.bersaglio);
        if (originale_via) stdfs::remove(s.f.origine);
        const Impronta dell_utente = impronta(s.f.bersaglio);
        s.avvia();
        EXPECT_EQ(impronta(s.f.bersaglio), dell_utente);
        std::map<stdfs::path, std::string> attesi{{s.f.bersaglio, CONTENUTO}};
        if (!originale_via) attesi[s.f.origine] = CONTENUTO;
        if (originale_via && stato == Stato::MetaCopia) {
          attesi[s.numerato(2)] = CONTENUTO.substr(0, 5);
        }
        s.verifica(attesi, std::nullopt);
      }
    }
  }
}

// A move journalled (listed, for an undo) whose record a kill left, then the user put a copy of
// the file back at the origin: on a disk that gives the origin's inode number again (with
// another birth where it keeps births) or on one that comes back renumbered. Both files stay,
// the move is named once, no record.
TEST(RecuperoCopie, UnaCopiaRimessaAllOrigineDopoLaMossaResta) {
  enum class Disco { StessoInode, Rinumerato };
  for (const auto& d : ogni_disposizione()) {
    for (Disco disco : {Disco::StessoInode, Disco::Rinumerato}) {
      if (disco == Disco::Rinumerato && d.stabili) continue;
      SCOPED_TRACE(d.nome() +
                   (disco == Disco::StessoInode ? "; the inode given again" : "; renumbered"));
      Scena s(d);
      s.lascia(Stato::FattaNelDiario);
      prova::copia_in(s.f.bersaglio, s.f.origine);
      const Impronta dell_utente = impronta(s.f.origine);
      const Impronta nostro = impronta(s.f.bersaglio);
      const IdentitaFile registrata = s.f.identita;
      // The test's disk keeps births: the record names one.
      ASSERT_TRUE(registrata.nascita);
      const stdfs::path origine(s.f.origine);
      const Ritorno r = disco == Disco::Rinumerato ? Ritorno{DISCO_ESTERNO + 1, true} : Ritorno{};
      s.avvia(r, [&](fs::OperazioniFinte& ops) {
        if (disco != Disco::StessoInode) return;
        ops.altera(origine, [&](const std::string&, fs::Metadati& m) {
          m.inode = registrata.inode;
          if (d.stabili || !s.sull_esterno(origine)) {
            m.nascita = timespec{*registrata.nascita / 1'000'000'000 - 60, 0};
          }
        });
      });
      EXPECT_EQ(impronta(s.f.origine), dell_utente);
      EXPECT_EQ(impronta(s.f.bersaglio), nostro);
      s.verifica({{s.f.origine, CONTENUTO}, {s.f.bersaglio, CONTENUTO}},
                 stdfs::path(s.f.bersaglio));
    }
  }
}

// A record of disks without marks, the disk of the origin or of the target back under another
// device number (its inodes renumbered where it numbers them afresh), our copy whole under its
// temporary name or, on the target's disk, already at the target's name: with the original
// whole at the origin, the copy goes; with another file saved over the original, the copy is
// the move, named where it stands, and the saved file stays as it is. A disk without a mark is
// known by its device number alone: where it keeps its inode numbers, a file at the target's
// name is known as ours by its inode on that device, so under another number it is not ours and
// stays as it is, beside the original and never counted.
TEST(RecuperoCopie, SenzaMarchiUnDiscoTornaConUnAltroNumero) {
  for (Verso verso : {Verso::Esecuzione, Verso::Annullamento}) {
    for (Lato lato : {Lato::Origine, Lato::Bersaglio}) {
      for (bool stabili : {true, false}) {
        const std::vector<Stato> stati =
            lato == Lato::Origine ? std::vector<Stato>{Stato::CopiaIntera}
                                  : std::vector<Stato>{Stato::CopiaIntera, Stato::AlBersaglio};
        for (Stato stato : stati) {
          for (bool salvato_sopra : {false, true}) {
            const Disposizione d{verso, lato, stabili, false};
            SCOPED_TRACE(d.nome() + "; " + nome(stato) +
                         (salvato_sopra ? "; a file saved over the original" : ""));
            Scena s(d);
            s.lascia(stato);
            const stdfs::path origine(s.f.origine);
            if (salvato_sopra) {
              const stdfs::path salvato = origine.parent_path() / "fattura.pdf~";
              s.scrivi(salvato, "la fattura salvata di nuovo");
              stdfs::rename(salvato, origine);
            }
            const Impronta qui = impronta(origine);
            s.avvia({DISCO_ESTERNO + 1, !stabili});
            EXPECT_EQ(impronta(origine), qui);
            const bool riconosciuta = stato == Stato::CopiaIntera || !stabili;
            if (salvato_sopra || !riconosciuta) {
              s.verifica({{origine, qui.byte}, {s.f.bersaglio, CONTENUTO}},
                         riconosciuta ? std::optional<stdfs::path>(s.f.bersaglio) : std::nullopt);
            } else {
              s.verifica({{origine, CONTENUTO}}, std::nullopt);
            }
          }
        }
      }
    }
  }
}

// A copy whole before its identity reached the record, its original then removed: the only
// copy left, it takes the target's name, or the first free numbered one where another file
// holds the target, as the move. A fragment of another size, its original gone, takes a
// numbered name and counts as nothing.
TEST(RecuperoCopie, UnaCopiaInteraPrimaDelSuoNomeEIlFileSpostato) {
  struct Caso {
    Stato stato;
    bool preso;
  };
  for (const auto& d : ogni_disposizione()) {
    for (Caso c : {Caso{Stato::CopiaSenzaNome, false}, Caso{Stato::CopiaSenzaNome, true},
                   Caso{Stato::MetaCopia, false}, Caso{Stato::MetaCopia, true}}) {
      SCOPED_TRACE(d.nome() + "; " + nome(c.stato) + (c.preso ? ", the target taken" : ""));
      Scena s(d);
      s.lascia(c.stato);
      stdfs::remove(s.f.origine);
      std::map<stdfs::path, std::string> attesi;
      std::optional<Impronta> altro;
      if (c.preso) {
        s.scrivi(s.f.bersaglio, "un altro file");
        attesi[s.f.bersaglio] = "un altro file";
        altro = impronta(s.f.bersaglio);
      }
      s.avvia();
      if (altro) {
        EXPECT_EQ(impronta(s.f.bersaglio), *altro);
      }
      const bool intera = c.stato == Stato::CopiaSenzaNome;
      const stdfs::path posto = intera && !c.preso ? stdfs::path(s.f.bersaglio) : s.numerato(2);
      attesi[posto] = intera ? CONTENUTO : CONTENUTO.substr(0, 5);
      s.verifica(attesi, intera ? std::optional<stdfs::path>(posto) : std::nullopt);
    }
  }
}

}  // namespace
}  // namespace velmasta::records
