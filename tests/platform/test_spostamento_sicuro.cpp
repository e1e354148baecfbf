#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>

#include "platform/file.hpp"
#include "platform/operazioni_finte.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::fs {
namespace {

using prova::leggi;

// Every entry under a folder, as paths relative to it.
std::set<std::string> contenuto(const stdfs::path& cartella) {
  std::set<std::string> out;
  for (auto& e : stdfs::recursive_directory_iterator(cartella)) {
    out.insert(stdfs::relative(e.path(), cartella).string());
  }
  return out;
}

// How the file system's refusals of the no-replace forms are simulated.
enum class Forma { Nativa, ConCollegamento, ConControllo };

void imponi_forma(OperazioniFinte& ops, Forma forma) {
  if (forma == Forma::Nativa) return;
  ops.fallisci(Chiamata::Rinomina, EINVAL, 1, true);
  if (forma == Forma::ConControllo) ops.fallisci(Chiamata::Collega, EPERM, 1, true);
}

class RinominaEsclusiva : public ::testing::TestWithParam<Forma> {};

TEST_P(RinominaEsclusiva, SpostaQuandoLiberoEMaiSostituisce) {
  prova::CartellaProva t;
  auto da = t.scrivi("a/uno.txt", "uno");
  auto occupato = t.scrivi("b/due.txt", "due");
  OperazioniFinte ops;
  imponi_forma(ops, GetParam());

  EXPECT_EQ(*rinomina_esclusiva(ops, da, occupato), Posto::Occupato);
  EXPECT_EQ(leggi(da), "uno");
  EXPECT_EQ(leggi(occupato), "due");

  EXPECT_EQ(*rinomina_esclusiva(ops, da, t / "b" / "uno.txt"), Posto::Fatto);
  EXPECT_FALSE(stdfs::exists(da));
  EXPECT_EQ(leggi(t / "b" / "uno.txt"), "uno");
}

INSTANTIATE_TEST_SUITE_P(Forme, RinominaEsclusiva,
                         ::testing::Values(Forma::Nativa, Forma::ConCollegamento,
                                           Forma::ConControllo));

// Where the file system can refuse to replace, a file that appears between the probe and
// the rename is never overwritten.
TEST(RinominaEsclusiva, FileComparsoPrimaDellaRinominaSopravvive) {
  for (Forma forma : {Forma::Nativa, Forma::ConCollegamento}) {
    prova::CartellaProva t;
    auto da = t.scrivi("uno.txt", "mio");
    auto a = t / "due.txt";
    OperazioniFinte ops;
    imponi_forma(ops, forma);
    Chiamata ultima = forma == Forma::Nativa ? Chiamata::Rinomina : Chiamata::Collega;
    ops.prima_di(ultima, [&] { t.scrivi("due.txt", "dell'utente"); });
    ASSERT_TRUE(libero(ops, a));
    EXPECT_EQ(*rinomina_esclusiva(ops, da, a), Posto::Occupato);
    EXPECT_EQ(leggi(a), "dell'utente");
    EXPECT_EQ(leggi(da), "mio");
  }
}

TEST(RinominaEsclusiva, AltroVolumeEAltriErroriPassanoIlNumero) {
  prova::CartellaProva t;
  auto da = t.scrivi("uno.txt", "x");
  OperazioniFinte ops;
  ops.fallisci(Chiamata::Rinomina, EXDEV);
  EXPECT_EQ(rinomina_esclusiva(ops, da, t / "due.txt").error(), EXDEV);
  EXPECT_EQ(rinomina_esclusiva(ops, t / "manca", t / "due.txt").error(), ENOENT);
  // A link that cannot drop the old name leaves the file where it was, once.
  OperazioniFinte senza_unlink;
  imponi_forma(senza_unlink, Forma::ConCollegamento);
  senza_unlink.fallisci(Chiamata::Elimina, EBUSY);
  EXPECT_EQ(rinomina_esclusiva(senza_unlink, da, t / "due.txt").error(), EBUSY);
  EXPECT_EQ(contenuto(t.radice()), std::set<std::string>{"uno.txt"});
}

// Without the check: where the disk has neither form, nothing is done and the answer says so.
TEST(RinominaAtomica, SenzaNessunaFormaNonTentaNulla) {
  for (Forma forma : {Forma::Nativa, Forma::ConCollegamento, Forma::ConControllo}) {
    prova::CartellaProva t;
    auto da = t.scrivi("uno.txt", "uno");
    t.scrivi("preso.txt", "preso");
    OperazioniFinte ops;
    imponi_forma(ops, forma);
    auto preso = rinomina_atomica(ops, da, t / "preso.txt");
    auto r = rinomina_atomica(ops, da, t / "due.txt");
    if (forma == Forma::ConControllo) {
      EXPECT_EQ(preso.error(), ENOTSUP);
      EXPECT_EQ(r.error(), ENOTSUP);
      EXPECT_EQ(ops.chiamate(Chiamata::RinominaSemplice), 0);
      EXPECT_EQ(contenuto(t.radice()), (std::set<std::string>{"uno.txt", "preso.txt"}));
    } else {
      EXPECT_EQ(*preso, Posto::Occupato);
      EXPECT_EQ(*r, Posto::Fatto);
      EXPECT_EQ(leggi(t / "due.txt"), "uno");
    }
    EXPECT_EQ(leggi(t / "preso.txt"), "preso");
  }
}

// The bytes, times and permission bits go to a file made new under the name, and only then does
// the old name go; a name taken is left as it is; a failure removes what was made and leaves
// the source.
TEST(RicopiaEsclusiva, UnFileNuovoPoiViaIlVecchio) {
  prova::CartellaProva t;
  auto da = t.scrivi("a/.provvisorio", "il contenuto");
  stdfs::last_write_time(da, stdfs::last_write_time(da) - std::chrono::hours(5));
  stdfs::permissions(da, stdfs::perms::owner_read | stdfs::perms::owner_write);
  const auto tempo = stdfs::last_write_time(da);
  auto preso = t.scrivi("a/preso.pdf", "dell'utente");
  OperazioniFinte ops;
  EXPECT_EQ(*ricopia_esclusiva(ops, da, preso), Posto::Occupato);
  EXPECT_EQ(leggi(preso), "dell'utente");
  EXPECT_EQ(leggi(da), "il contenuto");

  const auto a = t / "a" / "fattura.pdf";
  EXPECT_EQ(*ricopia_esclusiva(ops, da, a), Posto::Fatto);
  EXPECT_FALSE(stdfs::exists(da));
  EXPECT_EQ(leggi(a), "il contenuto");
  EXPECT_EQ(stdfs::last_write_time(a), tempo);
  EXPECT_EQ(stdfs::status(a).permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);

  for (Chiamata c : {Chiamata::Apri, Chiamata::Crea, Chiamata::Leggi, Chiamata::Scrivi,
                     Chiamata::Attributi, Chiamata::Sincronizza}) {
    for (int codice : {EIO, ENOSPC, EMFILE, EACCES}) {
      SCOPED_TRACE("call " + std::to_string(static_cast<int>(c)) + ": " + errore_os(codice));
      prova::CartellaProva u;
      auto sorgente = u.scrivi("a/.provvisorio", "il contenuto");
      OperazioniFinte guasto;
      guasto.fallisci(c, codice, 1, true);
      auto r = ricopia_esclusiva(guasto, sorgente, u / "a" / "fattura.pdf");
      EXPECT_FALSE(r);
      EXPECT_EQ(contenuto(u.radice()), (std::set<std::string>{"a", "a/.provvisorio"}));
      EXPECT_EQ(leggi(sorgente), "il contenuto");
    }
  }
}

TEST(Libero, SoloQuandoNonCeNulla) {
  prova::CartellaProva t;
  t.scrivi("file", "x");
  stdfs::create_symlink(t / "nessuno", t / "collegamento_rotto");
  OperazioniFinte ops;
  EXPECT_TRUE(libero(ops, t / "manca"));
  EXPECT_FALSE(libero(ops, t / "file"));
  EXPECT_FALSE(libero(ops, t / "collegamento_rotto"));
  EXPECT_FALSE(libero(ops, t / "file" / "sotto"));  // ENOTDIR is no "not found"
  ops.fallisci(Chiamata::Stato, EIO);
  EXPECT_FALSE(libero(ops, t / "manca"));
}

// Walks from an open root, as the mover and undo do for every file.
class Cammino {
 public:
  explicit Cammino(stdfs::path radice, OperazioniFile& ops = operazioni_di_sistema())
      : radice(std::move(radice)), ops(ops) {}
  stdfs::path radice;
  OperazioniFile& ops;
  DescrittoreAperto aperta{ops, *ops.apri_cartella(radice)};
  Discesa discesa;
  EsitoCatena operator()(const std::vector<std::string>& nomi, bool crea,
                         const CartellaCreata& creata) {
    return discesa.scendi(ops, aperta.get(), radice, nomi, crea, creata);
  }
};

EsitoCatena cammina(const stdfs::path& radice, const std::vector<std::string>& nomi, bool crea,
                    const CartellaCreata& creata) {
  return Cammino(radice)(nomi, crea, creata);
}

TEST(Discesa, CreaIMancantiESegnalaOgnuno) {
  prova::CartellaProva t;
  stdfs::create_directories(t / "radice" / "a");
  std::vector<stdfs::path> create;
  Cammino cammino(t / "radice");
  auto catena = cammino({"a", "b", "c"}, true, [&](const stdfs::path& p) {
    create.push_back(p);
    return true;
  });
  ASSERT_EQ(catena.catena, Catena::Pronta);
  EXPECT_EQ(create, (std::vector<stdfs::path>{t / "radice/a/b", t / "radice/a/b/c"}));
  EXPECT_TRUE(stdfs::is_directory(t / "radice/a/b/c"));
  // The folder handed back is the last one.
  auto m = operazioni_di_sistema().stato_aperto(catena.cartella);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->inode, operazioni_di_sistema().stato(t / "radice/a/b/c", false)->inode);
}

// The next walk through the same names opens nothing that is still where it was, and meets a
// folder swapped since as a fresh walk would: a link refused, another folder opened anew.
TEST(Discesa, RiusaCioCheERimastoAlSuoPosto) {
  prova::CartellaProva t;
  stdfs::create_directories(t / "radice" / "a" / "b");
  stdfs::create_directories(t / "fuori");
  OperazioniFinte ops;
  Cammino cammino(t / "radice", ops);
  auto nessuna = [](const stdfs::path&) { return true; };
  ASSERT_EQ(cammino({"a", "b"}, false, nessuna).catena, Catena::Pronta);
  const int aperture = ops.chiamate(Chiamata::Apri);
  ASSERT_EQ(cammino({"a", "b"}, false, nessuna).catena, Catena::Pronta);
  EXPECT_EQ(ops.chiamate(Chiamata::Apri), aperture);

  stdfs::rename(t / "radice" / "a" / "b", t / "radice" / "b-via");
  stdfs::create_directory_symlink(t / "fuori", t / "radice" / "a" / "b");
  EXPECT_EQ(cammino({"a", "b"}, false, nessuna).catena, Catena::Collegamento);
  stdfs::remove(t / "radice" / "a" / "b");
  stdfs::create_directory(t / "radice" / "a" / "b");
  auto nuova = cammino({"a", "b"}, false, nessuna);
  ASSERT_EQ(nuova.catena, Catena::Pronta);
  EXPECT_EQ(ops.stato_aperto(nuova.cartella)->inode, ops.stato(t / "radice/a/b", false)->inode);
  // A level above swapped: everything below it is opened again from there.
  stdfs::rename(t / "radice" / "a", t / "radice" / "a-via");
  stdfs::create_directory_symlink(t / "radice" / "a-via", t / "radice" / "a");
  EXPECT_EQ(cammino({"a", "b"}, false, nessuna).catena, Catena::Collegamento);
}

TEST(Discesa, SenzaCreareEFermataDaChiAscolta) {
  prova::CartellaProva t;
  stdfs::create_directories(t / "radice");
  auto mai = [](const stdfs::path&) {
    ADD_FAILURE() << "nothing may be created";
    return true;
  };
  auto manca = cammina(t / "radice", {"a", "b"}, false, mai);
  EXPECT_EQ(manca.catena, Catena::Assente);
  EXPECT_EQ(manca.errore, ENOENT);
  auto fermata = cammina(t / "radice", {"a", "b"}, true, [](const stdfs::path&) { return false; });
  EXPECT_EQ(fermata.catena, Catena::Fermata);
  EXPECT_TRUE(stdfs::is_directory(t / "radice" / "a"));
  EXPECT_FALSE(stdfs::exists(t / "radice" / "a" / "b"));
  for (const char* nome : {"..", ".", "", "x/y"}) {
    EXPECT_EQ(cammina(t / "radice", {nome}, true, mai).catena, Catena::Interrotta) << nome;
  }
}

TEST(Discesa, RifiutaUnCollegamentoSottoLaRadiceMaNonLaRadice) {
  prova::CartellaProva t;
  stdfs::create_directories(t / "vera" / "altrove");
  stdfs::create_directory_symlink(t / "vera", t / "radice");
  auto nessuna = [](const stdfs::path&) {
    ADD_FAILURE() << "nothing may be created";
    return true;
  };
  EXPECT_EQ(cammina(t / "radice", {"altrove"}, true, nessuna).catena, Catena::Pronta);

  stdfs::create_directory_symlink(t / "vera" / "altrove", t / "vera" / "link");
  EXPECT_EQ(cammina(t / "radice", {"link", "nuova"}, true, nessuna).catena, Catena::Collegamento);
  t.scrivi("vera/file", "x");
  stdfs::create_symlink(t / "vera" / "file", t / "vera" / "link_a_file");
  EXPECT_EQ(cammina(t / "radice", {"link_a_file"}, true, nessuna).catena, Catena::Collegamento);
  auto non_cartella = cammina(t / "radice", {"file", "sotto"}, true, nessuna);
  EXPECT_EQ(non_cartella.catena, Catena::Assente);
  EXPECT_EQ(non_cartella.errore, ENOTDIR);
  EXPECT_FALSE(stdfs::exists(t / "vera" / "altrove" / "nuova"));
}

// Hears what a copy tells its in-flight record.
struct TracciaProva final : TracciaCopia {
  std::vector<stdfs::path> altri;
  std::vector<Metadati> pronti;
  Esito<void> altro_provvisorio(const stdfs::path& p) override {
    altri.push_back(p);
    return {};
  }
  Esito<void> provvisorio_pronto(const Metadati& m) override {
    pronti.push_back(m);
    return {};
  }
  void copia_rimasta(const std::string& testo) override { rimaste.push_back(testo); }
  std::vector<std::string> rimaste;
};

struct Copia {
  prova::CartellaProva t;
  stdfs::path da = t.scrivi("sorgente/foto.jpg", std::string(3 << 20, 'f'));
  stdfs::path a = t / "meta" / "foto.jpg";
  stdfs::path provvisorio = t / "meta" / ".copia-prova";
  TracciaProva traccia;
  Copia() {
    stdfs::create_directories(t / "meta");
    stdfs::last_write_time(da, stdfs::last_write_time(da) - std::chrono::hours(48));
  }
  Esito<Posto> copia(OperazioniFile& ops) {
    return copia_verificata(ops, da, a, provvisorio, traccia);
  }
  // The source whole, nothing at the target, no temporary file.
  void nulla_cambiato() const {
    EXPECT_EQ(leggi(da), std::string(3 << 20, 'f'));
    EXPECT_TRUE(stdfs::is_empty(t / "meta"));
  }
};

TEST(CopiaVerificata, CopiaContenutoTempiEPermessiPoiTogliLOriginale) {
  Copia c;
  ::chmod(c.da.c_str(), 0640);
  auto tempo = stdfs::last_write_time(c.da);
  OperazioniFinte ops;
  ASSERT_EQ(*c.copia(ops), Posto::Fatto);
  EXPECT_FALSE(stdfs::exists(c.da));
  EXPECT_EQ(leggi(c.a), std::string(3 << 20, 'f'));
  EXPECT_EQ(stdfs::last_write_time(c.a), tempo);
  EXPECT_EQ(stdfs::status(c.a).permissions(), static_cast<stdfs::perms>(0640));
  EXPECT_EQ(contenuto(c.t / "meta"), std::set<std::string>{"foto.jpg"});
}

// The copy is made under the agreed name, and its identity is told before the rename into
// place: the file at the target is then known as the copy.
TEST(CopiaVerificata, NomeConcordatoEIdentitaPrimaDellaRinomina) {
  Copia c;
  OperazioniFinte ops;
  bool esiste = false;
  std::size_t pronti_prima = 1;
  ops.prima_di(Chiamata::Scrivi, [&] { esiste = stdfs::exists(c.provvisorio); });
  ops.prima_di(Chiamata::Rinomina, [&] { pronti_prima = c.traccia.pronti.size(); });
  ASSERT_EQ(*c.copia(ops), Posto::Fatto);
  EXPECT_TRUE(esiste);
  EXPECT_EQ(pronti_prima, 1u);
  ASSERT_EQ(c.traccia.pronti.size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(c.a.c_str(), &st), 0);
  EXPECT_EQ(c.traccia.pronti[0].inode, st.st_ino);
  EXPECT_EQ(c.traccia.pronti[0].volume, st.st_dev);
  EXPECT_TRUE(c.traccia.altri.empty());
  EXPECT_FALSE(stdfs::exists(c.provvisorio));
}

// A name already taken is never used: another one is told first, then made.
TEST(CopiaVerificata, NomeConcordatoPresoNeFaUnAltro) {
  Copia c;
  c.t.scrivi("meta/.copia-prova", "di qualcun altro");
  OperazioniFinte ops;
  ASSERT_EQ(*c.copia(ops), Posto::Fatto);
  EXPECT_EQ(leggi(c.provvisorio), "di qualcun altro");
  ASSERT_EQ(c.traccia.altri.size(), 1u);
  EXPECT_EQ(c.traccia.altri[0].parent_path(), c.t / "meta");
  EXPECT_FALSE(stdfs::exists(c.traccia.altri[0]));
  EXPECT_EQ(leggi(c.a), std::string(3 << 20, 'f'));
}

struct GuastoCopia {
  Chiamata chiamata;
  int volta;
  int codice;
  std::string errore;
};

class CopiaConGuasto : public ::testing::TestWithParam<GuastoCopia> {};

TEST_P(CopiaConGuasto, LasciaLaSorgenteENienteAllaDestinazione) {
  Copia c;
  OperazioniFinte ops;
  const auto& g = GetParam();
  ops.fallisci(g.chiamata, g.codice, g.volta);
  auto r = c.copia(ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), g.errore);
  c.nulla_cambiato();
  EXPECT_TRUE(c.traccia.rimaste.empty());
}

const std::string ENOSPC_TESTO = errore_os(ENOSPC);

INSTANTIATE_TEST_SUITE_P(
    Guasti, CopiaConGuasto,
    ::testing::Values(
        GuastoCopia{Chiamata::Apri, 1, EACCES, "copia fallita: " + errore_os(EACCES)},
        GuastoCopia{Chiamata::Crea, 1, ENOSPC, "copia fallita: " + ENOSPC_TESTO},
        GuastoCopia{Chiamata::Leggi, 2, EIO, "copia fallita: " + errore_os(EIO)},
        GuastoCopia{Chiamata::Scrivi, 2, ENOSPC, "copia fallita: " + ENOSPC_TESTO},
        GuastoCopia{Chiamata::Attributi, 2, EPERM, "copia fallita: " + errore_os(EPERM)},
        GuastoCopia{Chiamata::Sincronizza, 1, EIO, "copia fallita: " + errore_os(EIO)},
        // The source's state after the copy cannot be had.
        GuastoCopia{Chiamata::Stato, 2, EIO, "copia incompleta"},
        GuastoCopia{Chiamata::Stato, 3, EIO, "copia fallita: " + errore_os(EIO)},
        GuastoCopia{Chiamata::Rinomina, 1, EIO, "copia fallita: " + errore_os(EIO)},
        // The copy has its name, but its folder is not on disk with it: the copy goes again.
        GuastoCopia{Chiamata::Apri, 2, EIO, "copia fallita: " + errore_os(EIO)},
        GuastoCopia{Chiamata::Sincronizza, 2, EIO, "copia fallita: " + errore_os(EIO)},
        GuastoCopia{Chiamata::Elimina, 1, EBUSY, "originale non rimosso: " + errore_os(EBUSY)}));

// What the copy made and cannot remove again is told with the file system's text, and the
// source stays whole beside it: a duplicate at worst. A copy whose place cannot be looked at
// is not removed unchecked, and is told too.
TEST(CopiaVerificata, CioCheNonSiTogliePiuVieneDetto) {
  struct Caso {
    const char* caso;
    std::function<void(OperazioniFinte&)> prepara;
    std::string errore;
    std::string detto;
    std::set<std::string> resta;  // in the target's folder
  };
  const std::string EIO_TESTO = errore_os(EIO);
  const std::vector<Caso> casi = {
      {"la copia alla destinazione",
       [](OperazioniFinte& ops) {
         ops.fallisci(Chiamata::Sincronizza, EIO, 2);
         ops.fallisci(Chiamata::Elimina, EROFS);
       },
       "copia fallita: " + EIO_TESTO,
       errore_os(EROFS),
       {"foto.jpg"}},
      {"la copia che non si può guardare",
       [](OperazioniFinte& ops) {
         ops.prima_di(
             Chiamata::Sincronizza, [&ops] { ops.fallisci(Chiamata::Stato, EIO); }, 2);
         ops.fallisci(Chiamata::Sincronizza, EIO, 2);
       },
       "copia fallita: " + EIO_TESTO,
       EIO_TESTO,
       {"foto.jpg"}},
      {"il file provvisorio",
       [](OperazioniFinte& ops) {
         ops.fallisci(Chiamata::Scrivi, ENOSPC);
         ops.fallisci(Chiamata::Elimina, EIO);
       },
       "copia fallita: " + errore_os(ENOSPC),
       EIO_TESTO,
       {".copia-prova"}},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    Copia c;
    OperazioniFinte ops;
    caso.prepara(ops);
    auto r = c.copia(ops);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), caso.errore);
    EXPECT_EQ(c.traccia.rimaste, std::vector<std::string>{caso.detto});
    EXPECT_EQ(leggi(c.da), std::string(3 << 20, 'f'));
    EXPECT_EQ(contenuto(c.t / "meta"), caso.resta);
  }
}

TEST(CopiaVerificata, SorgenteCresciutaDuranteLaCopiaEIncompleta) {
  Copia c;
  OperazioniFinte ops;
  ops.prima_di(
      Chiamata::Stato, [&] { c.t.scrivi("sorgente/foto.jpg", "cambiata"); }, 3);
  auto r = c.copia(ops);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "copia incompleta");
  EXPECT_EQ(leggi(c.da), "cambiata");
  EXPECT_TRUE(stdfs::is_empty(c.t / "meta"));
}

// The original while it is copied and just before it goes: a copy is complete only when it
// holds one whole unchanged version, and the original goes only while its path still names
// that version. An original that can no longer be found never takes the copy with it.
struct CasoOriginale {
  const char* caso;
  std::function<void(Copia&, OperazioniFinte&)> prepara;
  std::optional<std::string> errore;   // none: the move is done
  std::optional<std::string> origine;  // what stays at the origin, none: nothing
  bool copia = false;                  // the whole copy at the target
};

const std::string ORIGINALE(3 << 20, 'f');

// Changes only the change time, whatever the clock's granularity.
void cambia_solo_lo_stato(const stdfs::path& p) {
  struct stat prima {};
  ASSERT_EQ(::stat(p.c_str(), &prima), 0);
  struct stat ora = prima;
  for (int i = 0;
       ora.st_ctim.tv_sec == prima.st_ctim.tv_sec && ora.st_ctim.tv_nsec == prima.st_ctim.tv_nsec;
       ++i) {
    ASSERT_LT(i, 1'000'000);
    ASSERT_EQ(::chmod(p.c_str(), (i % 2 == 0) ? 0600 : 0644), 0);
    ASSERT_EQ(::stat(p.c_str(), &ora), 0);
  }
}

void aggiungi(const stdfs::path& p, std::string_view byte) {
  std::ofstream(p, std::ios::binary | std::ios::app) << byte;
}

TEST(CopiaVerificata, OriginaleCambiatoOSparito) {
  const std::vector<CasoOriginale> casi = {
      {"cresce durante la copia",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(
             Chiamata::Leggi, [&c] { aggiungi(c.da, "in più"); }, 2);
       },
       "copia incompleta", ORIGINALE + "in più", false},
      // As when its volume is taken away while a writer still fills it: what was read is not
      // the file, however the path looks afterwards.
      {"cresce durante la copia e poi sparisce dal suo percorso",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(
             Chiamata::Leggi, [&c] { aggiungi(c.da, "in più"); }, 2);
         ops.prima_di(
             Chiamata::Leggi, [&c] { stdfs::remove(c.da); }, 3);
       },
       "copia incompleta", std::nullopt, false},
      {"riscritto della stessa lunghezza durante la copia",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(
             Chiamata::Leggi,
             [&c] {
               std::fstream f(c.da, std::ios::binary | std::ios::in | std::ios::out);
               f << "g";
             },
             2);
       },
       "copia incompleta", "g" + ORIGINALE.substr(1), false},
      {"toccato solo nei permessi durante la copia",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(
             Chiamata::Leggi, [&c] { cambia_solo_lo_stato(c.da); }, 2);
       },
       "copia incompleta", ORIGINALE, false},
      {"sostituito prima della rimozione",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Rinomina, [&c] {
           auto nuovo = c.t.scrivi("sorgente/nuovo", "versione nuova");
           stdfs::rename(nuovo, c.da);
         });
       },
       "copia incompleta", "versione nuova", false},
      {"scritto prima della rimozione",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Rinomina, [&c] { aggiungi(c.da, "+"); });
       },
       "copia incompleta", ORIGINALE + "+", false},
      {"sparito prima della rimozione",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Rinomina, [&c] { stdfs::remove(c.da); });
       },
       std::nullopt, std::nullopt, true},
      {"sparito alla rimozione",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Elimina, [&c] { stdfs::remove(c.da); });
       },
       std::nullopt, std::nullopt, true},
      {"rimozione fallita e originale sparito",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Elimina, [&c] { stdfs::remove(c.da); });
         ops.fallisci(Chiamata::Elimina, EIO);
       },
       std::nullopt, std::nullopt, true},
      {"rimozione fallita e al suo posto un altro file",
       [](Copia& c, OperazioniFinte& ops) {
         ops.prima_di(Chiamata::Elimina, [&c] {
           stdfs::remove(c.da);
           c.t.scrivi("sorgente/foto.jpg", "un altro");
         });
         ops.fallisci(Chiamata::Elimina, EIO);
       },
       std::nullopt, "un altro", true},
      {"rimozione fallita, originale ancora lì",
       [](Copia&, OperazioniFinte& ops) { ops.fallisci(Chiamata::Elimina, EBUSY); },
       "originale non rimosso: " + errore_os(EBUSY), ORIGINALE, false},
      // Its path cannot be read any more: it is not removed unchecked, and the copy stays.
      {"percorso non più leggibile prima della rimozione",
       [](Copia&, OperazioniFinte& ops) { ops.fallisci(Chiamata::Stato, EIO, 4); }, std::nullopt,
       ORIGINALE, true},
  };
  for (const auto& caso : casi) {
    SCOPED_TRACE(caso.caso);
    Copia c;
    OperazioniFinte ops;
    caso.prepara(c, ops);
    if (HasFatalFailure()) return;
    auto r = c.copia(ops);
    if (caso.errore) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), *caso.errore);
    } else {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(*r, Posto::Fatto);
    }
    if (caso.origine) {
      EXPECT_EQ(leggi(c.da), *caso.origine);
    } else {
      EXPECT_FALSE(stdfs::exists(c.da));
    }
    if (caso.copia) {
      EXPECT_EQ(contenuto(c.t / "meta"), std::set<std::string>{"foto.jpg"});
      EXPECT_EQ(leggi(c.a), ORIGINALE);
    } else {
      EXPECT_TRUE(stdfs::is_empty(c.t / "meta"));
    }
  }
}

TEST(CopiaVerificata, FileComparsoAllaDestinazioneSopravvive) {
  Copia c;
  OperazioniFinte ops;
  ops.prima_di(Chiamata::Rinomina, [&] { c.t.scrivi("meta/foto.jpg", "dell'utente"); });
  EXPECT_EQ(*c.copia(ops), Posto::Occupato);
  EXPECT_EQ(leggi(c.a), "dell'utente");
  EXPECT_EQ(contenuto(c.t / "meta"), std::set<std::string>{"foto.jpg"});
  EXPECT_EQ(leggi(c.da), std::string(3 << 20, 'f'));
}

TEST(CopiaVerificata, DopoUnaSorgenteNonRimossaNonTocaUnFileAltrui) {
  Copia c;
  OperazioniFinte ops;
  // Someone replaces the copy just placed before the source's removal fails.
  ops.prima_di(Chiamata::Elimina, [&] {
    stdfs::remove(c.a);
    c.t.scrivi("meta/foto.jpg", "dell'utente");
  });
  ops.fallisci(Chiamata::Elimina, EBUSY);
  ASSERT_FALSE(c.copia(ops));
  EXPECT_EQ(leggi(c.a), "dell'utente");
  EXPECT_EQ(leggi(c.da), std::string(3 << 20, 'f'));
}

}  // namespace
}  // namespace velmasta::fs
