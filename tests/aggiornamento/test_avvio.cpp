#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "aggiornamento/avvio.hpp"
#include "aggiornamento/firma.hpp"
#include "aggiornamento/processo.hpp"
#include "aggiornamento/rete.hpp"
#include "lib/configurazione.hpp"
#include "support/ambiente.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::aggiornamento {
namespace {

using prova::VariabileAmbiente;

TEST(ImpostazioniDiAvvio, TheTestEndpointAndKeyHoldOnlyUnderAutomationAndOn127001) {
  // `sostituito` says whether both environment values should replace the built-in endpoint and
  // key.
  struct Caso {
    bool automazione;
    const char* indirizzo;
    bool sostituito;
  };
  const Caso casi[] = {
      {false, "http://127.0.0.1:9000/latest.json", false},
      {true, "http://127.0.0.1:9000/latest.json", true},
      {true, "https://127.0.0.1:9000/latest.json", true},
      {true, "http://localhost:9000/latest.json", false},
      {true, "https://updates.example/latest.json", false},
      {true, "file:///tmp/latest.json", false},
  };
  for (const auto& c : casi) {
    VariabileAmbiente indirizzo(VARIABILE_INDIRIZZO, c.indirizzo);
    VariabileAmbiente chiave(VARIABILE_CHIAVE, "CHIAVEPROVA");
    // The built-in endpoint and key are given explicitly, so each case can tell which pair was
    // chosen.
    auto i = impostazioni_di_avvio("https://updates.velmasta.app/latest.json", "CHIAVE", "1.0.6",
                                   "/opt/velmasta", c.automazione);
    EXPECT_EQ(i.endpoint, c.sostituito ? c.indirizzo : "https://updates.velmasta.app/latest.json")
        << c.indirizzo;
    EXPECT_EQ(i.chiave_pubblica, c.sostituito ? "CHIAVEPROVA" : "CHIAVE") << c.indirizzo;
    // Plain local http is allowed exactly when the override is taken.
    EXPECT_EQ(i.http_locale, c.sostituito) << c.indirizzo;
    EXPECT_EQ(i.versione_attuale, "1.0.6");
    EXPECT_EQ(i.programma, "/opt/velmasta");
  }
}

TEST(ImpostazioniDiAvvio, TheBuiltInEndpointAndKeyAreUsable) {
  // The shipped endpoint must pass the address rules without the local-http allowance.
  EXPECT_TRUE(indirizzo_ammesso(lib::INDIRIZZO_AGGIORNAMENTI, {false, 1}));
  EXPECT_TRUE(lib::INDIRIZZO_AGGIORNAMENTI.ends_with("/latest.json"));
  // The shipped key must parse, or no update could ever be verified.
  auto chiave = leggi_chiave_pubblica(lib::CHIAVE_AGGIORNAMENTI);
  EXPECT_TRUE(chiave) << chiave.error();
}

TEST(Riavvio, TheProgramFileRunsAgainWithTheSameArguments) {
  prova::CartellaProva cartella;
  const auto uscita = cartella / "argomenti";
  // The script writes `$0` and each argument, each followed by `|`, to a file, so word boundaries
  // survive.
  const auto programma = cartella.scrivi(
      "programma", "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > '" + uscita.native() + "'\n");
  std::filesystem::permissions(programma, std::filesystem::perms::owner_all);
  // The restart runs in a child so that, if it replaces the running program, the test process
  // survives.
  pid_t figlio = ::fork();
  ASSERT_GE(figlio, 0);
  if (figlio == 0) {
    (void)riavvia({programma, {"velmasta", "--automation", "due parole"}});
    ::_exit(99);
  }
  int stato = 0;
  ASSERT_EQ(::waitpid(figlio, &stato, 0), figlio);
  ASSERT_TRUE(WIFEXITED(stato));
  // Status 0 can only come from the script, so the child really ran the program file.
  EXPECT_EQ(WEXITSTATUS(stato), 0);
  // A script sees its own path as $0; the arguments after it are the ones given.
  EXPECT_EQ(prova::leggi(uscita), programma.native() + "|--automation|due parole|");
}

TEST(Riavvio, AMissingProgramFileIsAnError) {
  auto r = riavvia({"/tmp/velmasta-non-esiste/velmasta", {"velmasta"}});
  ASSERT_FALSE(r);
  // The error carries the path, the system's text and the OS error number 2.
  EXPECT_EQ(r.error(),
            "impossibile riavviare /tmp/velmasta-non-esiste/velmasta: No such file or directory "
            "(os error 2)");
}

TEST(Riavvio, TheStartIsThisProcesssFileAndArguments) {
  auto a = avvio_del_processo();
  ASSERT_TRUE(a) << a.error();
  // The program path is the resolved `/proc/self/exe`, and the arguments are exactly the ones
  // gtest was started with.
  EXPECT_EQ(a->programma, std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(a->argomenti, ::testing::internal::GetArgvs());
}

}  // namespace
}  // namespace velmasta::aggiornamento
