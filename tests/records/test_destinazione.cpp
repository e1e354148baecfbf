#include <gtest/gtest.h>

#include "records/destinazione.hpp"
#include "support/ambiente.hpp"

namespace velmasta::records {
namespace {

TEST(CartelleDiSistema, NomiProtettiComeComponentiIntere) {
  struct Caso {
    const char* percorso;
    bool protetto;
  };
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

}  // namespace
}  // namespace velmasta::records
