/*
 * Tests the directory walks that turn files into FileRecord values, each run over a fresh
 * CartellaProva tree. scansiona_percorso walks one root for the search index, scansiona_cartella
 * walks a root while skipping an excluded folder, and scansiona_sorgenti walks every source in an
 * Impostazioni, leaving out the destination and the program's data folder. The cases cover walk
 * order, record fields and extension rules, times near 1970, skipped system and hidden folders,
 * links, errors written to standard error, and control characters in stored values. FiltroVoci,
 * which decides what to skip, is tested alone: its per-name test must agree with its whole-path
 * test, and excluded prefixes are matched by component.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "search/filtro_voci.hpp"
#include "search/scansione.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::search {
namespace {

namespace stdfs = std::filesystem;

std::vector<std::string> percorsi_di(const std::vector<FileRecord>& r) {
  std::vector<std::string> out;
  for (const auto& f : r) out.push_back(f.path);
  return out;
}

// The walk order spelled out plainly: depth first, entries as the file system lists them.
void cammino_di_riferimento(const stdfs::path& cartella, std::vector<std::string>& out) {
  for (const auto& voce : stdfs::directory_iterator(cartella)) {
    // The link check comes first because is_directory follows links and would otherwise descend
    // into them.
    if (voce.is_symlink()) continue;
    if (voce.is_directory()) {
      cammino_di_riferimento(voce.path(), out);
    } else if (voce.path().extension() == ".pdf") {
      out.push_back(voce.path().string());
    }
  }
}

TEST(Scansione, OrdineDelCamminoInProfondita) {
  prova::CartellaProva t;
  // Each of the 12 folders holds two files and six subfolders with four files plus one deep file,
  // that is 12 * (2 + 6 * 5) + 1 = 385 files in all.
  for (int a = 0; a < 12; ++a) {
    std::string base = "a" + std::to_string(a);
    t.scrivi(base + "/primo.pdf", "x");
    for (int b = 0; b < 6; ++b) {
      std::string sotto = base + "/b" + std::to_string(b);
      for (int f = 0; f < 4; ++f) t.scrivi(sotto + "/f" + std::to_string(f) + ".pdf", "xy");
      t.scrivi(sotto + "/c/profondo/d.pdf", "");
    }
    t.scrivi(base + "/ultimo.pdf", "x");
  }
  t.scrivi("radice.pdf", "x");
  std::vector<std::string> atteso;
  cammino_di_riferimento(t.radice(), atteso);
  ASSERT_EQ(atteso.size(), 12u * (2 + 6 * 5) + 1);
  // Three runs show that the order is the same each time, not a one-off.
  for (int giro = 0; giro < 3; ++giro) {
    EXPECT_EQ(percorsi_di(scansiona_percorso(t.radice().string())), atteso);
  }
}

TEST(Scansione, CampiDelRecordECasiDiEstensione) {
  prova::CartellaProva t;
  for (const char* nome : {"Report.PDF", "archive.tar.gz", ".gitignore", "Makefile", "notes.",
                           "photo.tif", "script.py", "setup.EXE", "a.XYZ", "b.xyz", "a. Md"}) {
    t.scrivi(std::string("d/") + nome, "12345");
  }
  auto esito = scansiona_cartella(t.radice().string(), NESSUNA_ESCLUSIONE);
  std::map<std::string, FileRecord> per_nome;
  for (const auto& r : esito.file) per_nome[r.name] = r;
  // Only "Report.PDF", "archive.tar.gz" and "a. Md" give records. ".py", ".tif" and the two ".xyz"
  // files count as unknown extensions. The hidden name, the names without an extension or with a
  // trailing dot, and the ".EXE" file give neither.
  ASSERT_EQ(per_nome.size(), 3u);
  const FileRecord& report = per_nome.at("Report.PDF");
  EXPECT_EQ(report.path, (t / "d/Report.PDF").string());
  EXPECT_EQ(report.extension, "pdf");
  // The size is the byte count of the five characters written.
  EXPECT_EQ(report.size, 5u);
  EXPECT_TRUE(report.modified.has_value());
  // Only the text after the last dot counts as the extension.
  EXPECT_EQ(per_nome.at("archive.tar.gz").extension, "gz");
  EXPECT_EQ(per_nome.at("a. Md").extension, " md");  // lower-cased, not trimmed
  // Unknown extensions are lower-cased and kept once each, so "XYZ" and "xyz" give one entry.
  EXPECT_EQ(esito.estensioni_sconosciute, (std::set<std::string>{"py", "tif", "xyz"}));
}

TEST(Scansione, TempoDiModificaIntornoAl1970) {
  prova::CartellaProva t;
  struct Caso {
    const char* nome;
    timespec tempo;
    std::optional<std::uint64_t> atteso;
  };
  // -1 s + 0.5 s is still before 1970, so it has no time. 1.7 s is truncated to 1.
  const std::vector<Caso> casi = {
      {"prima.pdf", {-1, 0}, std::nullopt},
      {"mezzo_prima.pdf", {-1, 500'000'000}, std::nullopt},
      {"zero.pdf", {0, 0}, 0},
      {"dopo.pdf", {1, 700'000'000}, 1},
  };
  for (const auto& c : casi) {
    auto p = t.scrivi(c.nome, "");
    timespec tempi[2] = {c.tempo, c.tempo};
    // The same time is set for access and modification, following links since the flags are 0.
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), tempi, 0), 0);
  }
  std::map<std::string, std::optional<std::uint64_t>> visti;
  for (const auto& r : scansiona_percorso(t.radice().string())) visti[r.name] = r.modified;
  for (const auto& c : casi) EXPECT_EQ(visti.at(c.nome), c.atteso) << c.nome;
}

TEST(Scansione, CartelleDiSistemaEDestinazioneSaltate) {
  prova::CartellaProva t;
  t.scrivi("Docs/a.pdf", "");
  t.scrivi("Docs/AppData/b.pdf", "");
  t.scrivi("Docs/Windows/c.pdf", "");
  t.scrivi("Docs/.config/d.pdf", "");
  t.scrivi("Docs/.nascosto.pdf", "");
  t.scrivi("Docs/Ordinati/e.pdf", "");
  t.scrivi("Docs/Ordinati/sotto/f.pdf", "");
  t.scrivi("Docs/ordinati2/g.pdf", "");
  std::string docs = (t / "Docs").string();
  auto nomi = [](const EsitoScansione& e) {
    std::set<std::string> s;
    for (const auto& r : e.file) s.insert(r.name);
    return s;
  };
  // The trailing separator on the excluded path still excludes "Ordinati" and its subfolder, but
  // not "ordinati2", whose name only begins the same. AppData, Windows, ".config" and the hidden
  // file are skipped in every case.
  EXPECT_EQ(nomi(scansiona_cartella(docs, (t / "Docs/Ordinati/").string())),
            (std::set<std::string>{"a.pdf", "g.pdf"}));
  // Other letter case than on disk is another folder.
  EXPECT_EQ(nomi(scansiona_cartella(docs, (t / "Docs/ORDINATI").string())),
            (std::set<std::string>{"a.pdf", "e.pdf", "f.pdf", "g.pdf"}));
  // A root below a protected folder yields nothing; so does an empty excluded path.
  EXPECT_TRUE(scansiona_cartella((t / "Docs/AppData").string(), NESSUNA_ESCLUSIONE).file.empty());
  // An empty excluded path is a prefix of every path, as PrefissoDellEscluso shows, so the whole
  // root is excluded.
  EXPECT_TRUE(scansiona_cartella(docs, "").file.empty());
}

TEST(Scansione, CollegamentiNonSeguitiTranneLaRadice) {
  prova::CartellaProva t;
  t.scrivi("vero/a.pdf", "");
  t.scrivi("altrove/b.pdf", "");
  stdfs::create_directory_symlink(t / "altrove", t / "vero/link_cartella");
  stdfs::create_symlink(t / "altrove/b.pdf", t / "vero/link_file.pdf");
  stdfs::create_directory_symlink(t / "vero", t / "radice_link");
  // Neither the folder link nor the file link inside the tree is followed.
  EXPECT_EQ(percorsi_di(scansiona_percorso((t / "vero").string())),
            std::vector<std::string>{(t / "vero/a.pdf").string()});
  // A root that is itself a link is followed, and the paths keep the link's name.
  EXPECT_EQ(percorsi_di(scansiona_percorso((t / "radice_link").string())),
            std::vector<std::string>{(t / "radice_link/a.pdf").string()});
  EXPECT_TRUE(scansiona_percorso((t / "vero/link_file.pdf").string()).empty());
}

TEST(Scansione, RadiceFileERadiceConSeparatore) {
  prova::CartellaProva t;
  auto file = t.scrivi("x/uno.pdf", "abc");
  auto r = scansiona_percorso(file.string());
  ASSERT_EQ(r.size(), 1u);
  // The time is copied from the result because the file's real time is not fixed by the test.
  EXPECT_EQ(r[0], (FileRecord{file.string(), "uno.pdf", "pdf", 3, r[0].modified}));
  // A root with a trailing separator gives paths with a single separator.
  EXPECT_EQ(percorsi_di(scansiona_percorso((t / "x/").string())),
            std::vector<std::string>{(t / "x/uno.pdf").string()});
}

TEST(Scansione, ErroriDelCamminoSuStandardError) {
  prova::CartellaProva t;
  testing::internal::CaptureStderr();
  auto r = scansiona_percorso((t / "manca").string());
  std::string righe = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.empty());
  // The line reads "[velmasta] scansione: voce saltata: <path>: <system message> (os error
  // <errno>)".
  EXPECT_EQ(righe, "[velmasta] scansione: voce saltata: " + (t / "manca").string() +
                       ": No such file or directory (os error 2)\n");

  // A folder deeper than the system's path limit cannot be listed; the walk goes on.
  t.scrivi("a.pdf", "");
  t.scrivi("z.pdf", "");
  std::string profondo = (t / "p").string();
  // Twenty-two nested 200-byte names give a path of over 4'400 bytes. Each level is made with
  // mkdirat and openat relative to its parent's descriptor, so no call ever passes the long path.
  std::string nome(200, 'n');
  ASSERT_EQ(::mkdir(profondo.c_str(), 0755), 0);
  int fd = ::open(profondo.c_str(), O_RDONLY | O_DIRECTORY);
  for (int i = 0; i < 22; ++i) {
    ASSERT_EQ(::mkdirat(fd, nome.c_str(), 0755), 0);
    int sotto = ::openat(fd, nome.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = sotto;
  }
  ::close(fd);
  testing::internal::CaptureStderr();
  r = scansiona_percorso(t.radice().string());
  righe = testing::internal::GetCapturedStderr();
  // The error on the deep folder does not stop the walk, so "a.pdf" and "z.pdf" are still found.
  EXPECT_EQ(r.size(), 2u);
  EXPECT_NE(righe.find("[velmasta] scansione: voce saltata: " + profondo + "/n"),
            std::string::npos);
  EXPECT_NE(righe.find("File name too long (os error 36)\n"), std::string::npos);
  // Exactly one line: the failure is reported once, at the level where listing fails, not once per
  // level.
  EXPECT_EQ(std::count(righe.begin(), righe.end(), '\n'), 1);
}

TEST(Scansione, SorgentiSovrappostiEDestinazione) {
  prova::CartellaProva t;
  t.scrivi("Docs/a.pdf", "");
  t.scrivi("Docs/Fatture/f.pdf", "");
  t.scrivi("Docs/Fatture/x.tif", "");
  t.scrivi("Altro/o.pdf", "");
  t.scrivi("Altro/Ordinati/n.pdf", "");
  t.scrivi("Altro/y.heif", "");
  records::Impostazioni imp;
  // "Docs/Fatture" lies inside "Docs" and is still walked again as a source of its own, so "f.pdf"
  // appears twice. Paths are not deduplicated across sources.
  imp.sorgenti = {(t / "Docs").string(), (t / "Docs/Fatture").string(), (t / "Altro").string()};
  // Whitespace around the destination is dropped before it is compared, so "Altro/Ordinati" and
  // "n.pdf" are left out.
  imp.destinazione = "  " + (t / "Altro/Ordinati").string() + "\n";
  auto esito = scansiona_sorgenti(imp, t / "dati");
  std::vector<std::string> nomi;
  for (const auto& r : esito.file) nomi.push_back(r.name);
  // Results follow source order. Only the first two names come from one walk of "Docs", where
  // listing order decides, so only those are sorted.
  std::sort(nomi.begin(), nomi.begin() + 2);
  EXPECT_EQ(nomi, (std::vector<std::string>{"a.pdf", "f.pdf", "f.pdf", "o.pdf"}));
  EXPECT_EQ(esito.estensioni_sconosciute, (std::set<std::string>{"heif", "tif"}));

  // A destination of only whitespace counts as absent, and then nothing is scanned.
  imp.destinazione = " ";
  EXPECT_TRUE(scansiona_sorgenti(imp, t / "dati").file.empty());
}

// An organising scan never walks the program's own data folder nor the destination, whatever
// name reaches them; the search index's walk still lists them.
TEST(Scansione, DestinazioneECartellaDatiPerNomeEPerCioCheSono) {
  prova::CartellaProva t;
  t.scrivi("casa/Scaricati/a.pdf", "");
  t.scrivi("casa/Scaricati/Sistemati/Documenti/vecchio.pdf", "");
  t.scrivi("casa/Scaricati/dati/diario.json", "[]");
  t.scrivi("casa/Scaricati/xdg/com.velmasta.app/impostazioni.json", "{}");
  stdfs::create_directory_symlink(t / "casa/Scaricati/Sistemati", t / "casa/Ordinati");
  stdfs::create_directory_symlink(t / "casa/Scaricati/xdg", t / "xdg");
  stdfs::create_directory_symlink(t / "casa/Scaricati/dati", t / "casa/archivio");
  const std::string sorgente = (t / "casa/Scaricati").string();
  const std::string archivio = (t / "casa/archivio").string();
  struct Caso {
    stdfs::path dati;
    std::vector<std::string> sorgenti;
    std::set<std::string> nomi;
  };
  // The destination is a link into the source. The data folder inside the source by its own
  // name, with a second source that is a link to it; then by a link's name.
  const Caso casi[] = {
      {t / "casa/Scaricati/dati", {sorgente, archivio}, {"a.pdf", "impostazioni.json"}},
      {t / "xdg/com.velmasta.app", {sorgente}, {"a.pdf", "diario.json"}},
  };
  for (const auto& c : casi) {
    records::Impostazioni imp{c.sorgenti, false, (t / "casa/Ordinati").string(), true, true};
    std::set<std::string> nomi;
    // Inserting must succeed each time, so no file is found twice, not even through the linked
    // source.
    for (const auto& r : scansiona_sorgenti(imp, c.dati).file)
      EXPECT_TRUE(nomi.insert(r.name).second);
    EXPECT_EQ(nomi, c.nomi) << c.dati;
  }
  // The index walk lists all four files under the source, including the destination and the data
  // folder. A root link is followed, so the linked data folder gives its one file.
  EXPECT_EQ(scansiona_percorso(sorgente).size(), 4u);
  EXPECT_EQ(scansiona_percorso(archivio).size(), 1u);
}

// A stored value with a control character names no folder: such a source is not walked (a
// NUL would cut it to its parent), and such a destination counts as absent, which leaves
// nothing to scan.
TEST(Scansione, ValoriConCaratteriDiControlloComeAssenti) {
  prova::CartellaProva t;
  const std::string a = t.scrivi("Scaricati/a.pdf", "").string();
  const std::string sorgente = (t / "Scaricati").string();
  const std::string dest = (t / "Ordinati").string();
  // The explicit length keeps the NUL inside the string; a C string would end at it.
  const std::string nul("\0x", 2);
  records::Impostazioni imp{{sorgente + "/" + nul, sorgente}, false, dest, true, true};
  // The source holding a NUL is skipped while the plain one is still walked.
  EXPECT_EQ(percorsi_di(scansiona_sorgenti(imp, t / "dati").file), std::vector<std::string>{a});
  // Unlike the destination, a source with a trailing line feed is not trimmed; it is skipped.
  imp.sorgenti = {sorgente + nul, sorgente + "\n"};
  EXPECT_TRUE(scansiona_sorgenti(imp, t / "dati").file.empty());
  imp.sorgenti = {sorgente};
  // A destination holding a NUL counts as absent, so nothing is scanned.
  imp.destinazione = sorgente + nul;
  EXPECT_TRUE(scansiona_sorgenti(imp, t / "dati").file.empty());
}

// Below a folder that passed, the test of an entry by its name alone must give what the whole
// path gives.
TEST(FiltroVoci, IlTestPerNomeUgualeAlTestIntero) {
  const std::vector<std::string> cartelle = {"/home/u",
                                             "/home/u/Docs",
                                             "/run/media/x",
                                             "C:\\Users\\u",
                                             "rel/dir",
                                             "/srv2/a",
                                             "D:",
                                             "/",
                                             "//server/share/x",
                                             "/home/u/Docs/Ordinati/x"};
  const std::vector<std::string> nomi = {"Windows",
                                         "AppData",
                                         ".hidden",
                                         "a\\windows",
                                         "C:windows",
                                         "normale.pdf",
                                         "x\\..\\appdata",
                                         "program files",
                                         "proc",
                                         "Ordinati",
                                         "ordinati",
                                         "..",
                                         "...",
                                         "x\\.\\ok",
                                         "tmp",
                                         "\\"};
  const std::vector<std::string> esclusi = {std::string(NESSUNA_ESCLUSIONE), "",
                                            "/home/u/Docs/Ordinati", "D:\\Ordinati"};
  // Each case runs under three HOME values, since the filter's answers may depend on it.
  for (const char* home : {"/home/u", "/", "/usr/local/u"}) {
    prova::VariabileAmbiente casa("HOME", std::string(home));
    for (const auto& e : esclusi) {
      FiltroVoci f(e);
      for (const auto& c : cartelle) {
        // Only folders that pass the filter and claim that their children can be judged by name
        // are checked.
        if (f.scarta(c) || !f.figli_per_nome(c)) continue;
        for (const auto& n : nomi) {
          // A folder ending in "/" gets no second separator.
          std::string intero = c + (c.back() == '/' ? "" : "/") + n;
          EXPECT_EQ(f.scarta_nome(n), f.scarta(intero)) << intero << " esclusa " << e;
        }
      }
    }
  }
}

TEST(FiltroVoci, PrefissoDellEscluso) {
  struct Caso {
    const char* escluso;
    const char* percorso;
    bool sotto;
  };
  // In text rules a case difference is ignored only in the drive letter; "Dati" and "dati" differ.
  // Slashes and backslashes are the same separator, repeated separators and "." parts collapse,
  // and a prefix must end at a component. An empty exclusion covers everything, and a path equal
  // to the exclusion counts as under it.
  const std::vector<Caso> casi = {
      {"c:\\Dati", "C:\\Dati\\x.pdf", true},
      {"C:\\Dati", "C:\\dati\\x.pdf", false},
      {"C:\\Dati\\", "C:/Dati//x", true},
      {"/a/./b", "/a/b/c", true},
      {"/a/b", "/a/bc", false},
      {"", "/qualsiasi", true},
      {"/a", "/a", true},
      {"D:\\", "D:\\x", true},
      {"D:\\", "C:\\x", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(FiltroVoci(c.escluso, percorsi::Regole::Testo).sotto_escluso(c.percorso), c.sotto)
        << c.escluso << " " << c.percorso;
  }
  // With the default rules a backslash is an ordinary character. Repeated and trailing slashes are
  // still collapsed.
  const std::vector<Caso> su_disco = {
      {"/a/b\\c", "/a/b\\c/x", true},
      {"/a/b", "/a/b\\c", false},
      {"/a/b\\c", "/a/b/c/x", false},
      {"/a//b/", "/a/b/x", true},
  };
  for (const auto& c : su_disco) {
    EXPECT_EQ(FiltroVoci(c.escluso).sotto_escluso(c.percorso), c.sotto)
        << c.escluso << " " << c.percorso;
  }
}

// A backslash is part of a Linux file name: such files are scanned under their whole names,
// and a protected name inside one does not make it protected.
TEST(Scansione, NomiConBarreRovesciate) {
  prova::CartellaProva t;
  t.scrivi("Docs/x\\Windows\\y.pdf", "1");
  t.scrivi("Docs/back\\slash.pdf", "2");
  t.scrivi("Docs/a\\b/c.pdf", "3");
  t.scrivi("Docs/AppData/nascosto.pdf", "4");
  auto esito = scansiona_cartella((t / "Docs").string(), NESSUNA_ESCLUSIONE);
  std::set<std::string> nomi;
  // Paths are cut to the part below the test root so that they can be compared as fixed text.
  for (const auto& r : esito.file) nomi.insert(r.path.substr(t.radice().string().size()));
  EXPECT_EQ(nomi, (std::set<std::string>{"/Docs/x\\Windows\\y.pdf", "/Docs/back\\slash.pdf",
                                         "/Docs/a\\b/c.pdf"}));
  for (const auto& r : esito.file) {
    // The name is everything after the last slash, backslashes included.
    EXPECT_EQ(r.name, r.path.substr(r.path.rfind('/') + 1)) << r.path;
  }
}

}  // namespace
}  // namespace velmasta::search
