/*
 * Checks how a destination folder is judged. is_cartella_di_sistema marks a path that holds a
 * protected system name as a whole component, either under text rules that accept both separators
 * and ignore case, or under the disk's rules where only "/" separates. verifica_destinazione
 * compares the sources, the destination and the desktop on trimmed, lexically normalised text,
 * while verifica_destinazione_reale compares the folders that links really point to. Both return a
 * ConflittoDestinazione that names the clashing source as the caller wrote it, or Nessuno.
 */
#include <gtest/gtest.h>

#include "records/destinazione.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::records {
namespace {

TEST(CartelleDiSistema, NomiProtettiComeComponentiIntere) {
  struct Caso {
    const char* percorso;
    bool protetto;
  };
  // Only whole components count: "C:\\Windowsx" and "C:\\Programmi" pass, while WINDOWS deep under
  // D:\\Backup is caught; the lower-case name with forward slashes shows that case and slash
  // direction are ignored under Testo rules.
  std::vector<Caso> casi = {
      {"D:\\Backup\\WINDOWS\\x.txt", true},
      {"C:\\Users\\utente\\AppData\\Local", true},
      {"C:\\Windowsx", false},
      {"C:\\Programmi", false},
      {"C:\\Program Files (x86)\\App", true},
      {"C:\\Programmi\\Archivio", false},
      {"C:\\Program Files\\Archivio", true},
      {"D:\\Dati\\Recovery", true},
      {"D:\\$Recycle.Bin\\S-1", true},
      {"D:/system volume information", true},
      {"/home/u/Windows/x", true},
      {"/home/u/Finestre", false},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(is_cartella_di_sistema(c.percorso, percorsi::Regole::Testo), c.protetto)
        << c.percorso;
  }
}

// On a Linux disk a backslash belongs to the name: only "/" makes components.
TEST(CartelleDiSistema, SulDiscoSoloLaBarraSepara) {
  struct Caso {
    const char* percorso;
    bool protetto;
  };
  // A name joined to its neighbours by backslashes, as in "x\\Windows\\y.pdf", forms one component
  // and so is not protected, while the same names between slashes are; a Windows path with only
  // backslashes is not split at all.
  std::vector<Caso> casi = {
      {"/home/u/x\\Windows\\y.pdf", false},
      {"/home/u/back\\slash.pdf", false},
      {"/home/u/a\\.ssh", false},
      {"D:\\Backup\\WINDOWS\\x.txt", false},
      {"/home/u/Windows/x", true},
      {"/home/u/x\\y/AppData/z", true},
      {"/home/u/.config\\x", true},
      {"/etc\\x", false},
      {"/etc/x\\y", true},
  };
  // HOME is set to /home/u for these cases, so the outcome does not depend on the home folder of
  // whoever runs the test.
  prova::VariabileAmbiente casa("HOME", std::string("/home/u"));
  for (const auto& c : casi)
    EXPECT_EQ(is_cartella_di_sistema(c.percorso), c.protetto) << c.percorso;
}

TEST(VerificaDestinazione, CasiDelConfronto) {
  using S = std::vector<std::string>;
  struct Caso {
    S sorgenti;
    std::string destinazione;
    std::optional<std::string> desktop;
    bool tutto;
    ConflittoDestinazione atteso;
  };
  const std::optional<std::string> desk = "C:\\Users\\utente\\Desktop";
  std::vector<Caso> casi = {
      {{"C:\\Users\\utente\\Documenti"},
       "C:\\Users\\utente\\Documenti\\Ordinati",
       {},
       false,
       DentroSorgente{"C:\\Users\\utente\\Documenti"}},
      {{"D:\\"}, "D:\\Ordinati", {}, false, DentroSorgente{"D:\\"}},
      {{"D:\\Archivio\\Foto"}, "d:/archivio/", {}, false, SorgenteDentro{"D:\\Archivio\\Foto"}},
      {{"C:\\Users\\utente\\"}, "c:/USERS/Utente", {}, false, Coincide{"C:\\Users\\utente\\"}},
      {{"C:\\Foto"}, "C:\\Foto\\..\\Ordinati", {}, false, DentroSorgente{"C:\\Foto"}},
      {{"Documenti"}, "C:\\Users\\utente\\Documenti", {}, false, Nessuno{}},
      {{"  ", " D:\\Foto ", "D:\\"},
       "d:\\foto\\ordinati\\",
       {},
       false,
       DentroSorgente{" D:\\Foto "}},
      {{"D:\\Foto"}, "c:/users/UTENTE/desktop", desk, true, Desktop{}},
      {{"C:\\Users\\utente\\Desktop"},
       "C:\\Users\\utente\\Desktop\\Ordinati",
       desk,
       false,
       DentroSorgente{"C:\\Users\\utente\\Desktop"}},
      {{"D:\\Foto"}, "D:\\Foto", {}, true, Nessuno{}},
      {{}, "D:\\Foto", {}, false, Nessuno{}},
      {{"D:\\Foto"}, "   ", desk, false, Nessuno{}},
      // The lexically normalised forms: "." and ".." no longer hide a clash.
      {{"D:\\Archivio\\..\\Foto"},
       "D:\\Foto\\Ordinati",
       {},
       false,
       DentroSorgente{"D:\\Archivio\\..\\Foto"}},
      {{"/home/u/./Foto"}, "/home/u/Foto", {}, false, Coincide{"/home/u/./Foto"}},
      {{"/home/u"}, "/home/u/x/../Desktop", "/home/u/Desktop", false, Desktop{}},
  };
  for (const auto& c : casi) {
    EXPECT_EQ(verifica_destinazione(c.sorgenti, c.destinazione, c.desktop, c.tutto), c.atteso)
        << c.destinazione;
  }
}

// The same clashes hidden behind links are found on what the folders really are; the result
// names the entry as written.
TEST(VerificaDestinazione, ConfrontoSuiPercorsiReali) {
  namespace stdfs = std::filesystem;
  prova::CartellaProva t;
  for (auto n : {"casa/Scaricati/Sistemati", "casa/Archivio/Viaggi", "casa/Scrivania", "Fuori"}) {
    stdfs::create_directories(t / n);
  }
  // Each link hides a clash: Ordinati really lies inside Scaricati, Foto is Archivio itself, Nuova
  // is Scaricati, and Desk is the desktop folder given below.
  stdfs::create_directory_symlink(t / "casa/Scaricati/Sistemati", t / "casa/Ordinati");
  stdfs::create_directory_symlink(t / "casa/Archivio", t / "casa/Foto");
  stdfs::create_directory_symlink(t / "casa/Scaricati", t / "casa/Nuova");
  stdfs::create_directory_symlink(t / "casa/Scrivania", t / "casa/Desk");
  auto c = [&](const char* n) { return (t / n).string(); };
  const std::optional<std::string> desk = c("casa/Scrivania");
  using S = std::vector<std::string>;
  struct Caso {
    S sorgenti;
    std::string destinazione;
    bool tutto;
    ConflittoDestinazione atteso;
  };
  // The padded entry shows that surrounding blanks are trimmed before resolving, while the result
  // still carries the padding.
  const std::string foto = " " + c("casa/Foto") + " ";
  // With Fuori and Scaricati as sources only the second is named, and a trailing slash on the
  // destination changes nothing; setting `tutto` makes a real clash give Nessuno, as in the
  // lexical cases.
  const std::vector<Caso> casi = {
      {{c("casa/Scaricati")}, c("casa/Ordinati"), false, DentroSorgente{c("casa/Scaricati")}},
      {{c("Fuori"), c("casa/Scaricati")},
       c("casa/Ordinati") + "/",
       false,
       DentroSorgente{c("casa/Scaricati")}},
      // Not created yet: its deepest existing folder is resolved.
      {{c("casa/Scaricati")},
       c("casa/Nuova/Sotto/Più"),
       false,
       DentroSorgente{c("casa/Scaricati")}},
      {{foto}, c("casa/Archivio/Ordinati"), false, DentroSorgente{foto}},
      {{c("casa/Archivio/Viaggi")},
       c("casa/Foto"),
       false,
       SorgenteDentro{c("casa/Archivio/Viaggi")}},
      {{foto}, c("casa/Archivio"), false, Coincide{foto}},
      {{c("Fuori")}, c("casa/Desk"), false, Desktop{}},
      // Sources may overlap each other, and a source may be the home folder.
      {{c("casa"), c("casa/Archivio"), c("casa/Foto")}, c("Fuori/Ordinati"), false, Nessuno{}},
      {{c("casa/Scaricati")}, c("casa/Ordinati"), true, Nessuno{}},
      // Never resolved: a relative entry, and one with a NUL, which the system would cut short.
      {{"casa/Scaricati"}, c("casa/Ordinati"), false, Nessuno{}},
      {{c("casa/Scaricati") + std::string("\0x", 2)}, c("casa/Ordinati"), false, Nessuno{}},
      {{c("casa/Scaricati")}, c("casa/Ordinati") + std::string("\0x", 2), false, Nessuno{}},
  };
  for (const auto& k : casi) {
    EXPECT_EQ(verifica_destinazione_reale(k.sorgenti, k.destinazione, desk, k.tutto), k.atteso)
        << k.destinazione;
  }
}

}  // namespace
}  // namespace velmasta::records
