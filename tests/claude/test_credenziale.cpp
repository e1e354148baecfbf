/*
 * Checks fornisci_credenziale. It takes the token from VELMASTA_API_TOKEN when the variable holds
 * more than white space, and otherwise from the trimmed first line of the file credenziale in the
 * given data folder. A blank first line counts as missing, a file readable by group or others is
 * refused, and other file errors return the system's message.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "claude/credenziale.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::claude {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* MANCANTE =
    "Credenziale del servizio mancante: imposta VELMASTA_API_TOKEN o salva la credenziale nel "
    "file «credenziale» della cartella dati.";

// Each test gets a fresh CartellaProva, and dati is the folder passed to fornisci_credenziale.
class Credenziale : public ::testing::Test {
 protected:
  // Writes the file with owner-only permissions unless told otherwise.
  void salva(std::string_view testo,
             stdfs::perms permessi = stdfs::perms::owner_read | stdfs::perms::owner_write) {
    auto file = t.scrivi("dati/credenziale", testo);
    stdfs::permissions(file, permessi);
  }
  prova::CartellaProva t;
  stdfs::path dati = t / "dati";
};

TEST_F(Credenziale, AmbientePrimaDelFile) {
  prova::VariabileAmbiente v("VELMASTA_API_TOKEN", " dall'ambiente ");
  salva("dal file\n");
  // The environment value wins and is returned untrimmed, spaces included.
  EXPECT_EQ(fornisci_credenziale(dati), " dall'ambiente ");
}

TEST_F(Credenziale, PrimaRigaRifilataDelFile) {
  // Empty, blank and unset variables all fall through to the file.
  for (std::optional<std::string> bianco :
       {std::optional<std::string>(""), std::optional<std::string>(" \t "),
        std::optional<std::string>()}) {
    prova::VariabileAmbiente v("VELMASTA_API_TOKEN", bianco);
    salva("  segreto-1 \r\nseconda riga\n");
    EXPECT_EQ(fornisci_credenziale(dati), "segreto-1");
  }
}

TEST_F(Credenziale, MancanteSenzaAmbienteNeFile) {
  prova::VariabileAmbiente v("VELMASTA_API_TOKEN", std::nullopt);
  EXPECT_EQ(fornisci_credenziale(dati).error(), MANCANTE);
  // The secret on the second line is not used, because only the first line counts.
  salva(" \n segreto sulla seconda riga\n");
  EXPECT_EQ(fornisci_credenziale(dati).error(), MANCANTE);
}

TEST_F(Credenziale, FileLeggibileDaAltriRifiutato) {
  prova::VariabileAmbiente v("VELMASTA_API_TOKEN", std::nullopt);
  for (auto permessi : {stdfs::perms::owner_read | stdfs::perms::group_read,
                        stdfs::perms::owner_read | stdfs::perms::others_read}) {
    salva("segreto-2\n", permessi);
    auto r = fornisci_credenziale(dati);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "La credenziale nel file «credenziale» è leggibile da altri utenti: rendila privata "
              "(chmod 600).");
  }
}

TEST_F(Credenziale, FileIlleggibileDaIlTestoDelFileSystem) {
  prova::VariabileAmbiente v("VELMASTA_API_TOKEN", std::nullopt);
  // A directory in place of the file makes the read fail, and the system's error text comes back
  // unchanged.
  stdfs::create_directories(dati / "credenziale");
  stdfs::permissions(dati / "credenziale", stdfs::perms::owner_all);
  EXPECT_EQ(fornisci_credenziale(dati).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace velmasta::claude
