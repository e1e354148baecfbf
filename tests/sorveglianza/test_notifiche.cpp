/*
 * Checks the text of the notification shown after a pass, from the counts of moved and failed
 * files, from a pass that ended in error, and from whether the settings file turns notifications
 * off. Each case makes its own temporary folder and AppProva, whose notification function records
 * into a vector, so the assertions read exactly what would have been shown.
 */
#include <gtest/gtest.h>

#include "records/impostazioni.hpp"
#include "sorveglianza/notifiche.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::sorveglianza {
namespace {

// Builds a pass result with `spostati` moved files and `falliti` failures, each failure at its own
// path (/d/f0, /d/f1, ...), so only the two counts drive the text.
organizer::EsitoEsecuzione esito(std::uint32_t spostati, std::size_t falliti) {
  organizer::EsitoEsecuzione e;
  e.spostati = spostati;
  for (std::size_t i = 0; i < falliti; ++i) e.falliti.push_back({"/d/f" + std::to_string(i), "no"});
  e.id_run = "run-1-0";
  return e;
}

TEST(NotificaSpostati, IlTestoDipendeDaSpostatiEFalliti) {
  struct Caso {
    std::uint32_t n;
    std::size_t c;
    const char* testo;  // null: nothing shown
  };
  // Singular and plural are checked for each count alone and together; for example {12, 3} joins
  // both sentences with one space, while {0, 0} must show nothing at all.
  const Caso casi[] = {
      {0, 0, nullptr},
      {0, 1, "Non ho potuto sistemare un file."},
      {0, 2, "Non ho potuto sistemare 2 file."},
      {1, 0, "Spostato un file nuovo."},
      {2, 0, "Spostati 2 file nuovi."},
      {1234, 0, "Spostati 1234 file nuovi."},
      {1, 1, "Spostato un file nuovo. Uno non è stato spostato (vedi Velmasta)."},
      {12, 3, "Spostati 12 file nuovi. 3 non spostati (vedi Velmasta)."},
      {1, 2, "Spostato un file nuovo. 2 non spostati (vedi Velmasta)."},
  };
  for (const auto& c : casi) {
    // A fresh folder and handle per case, so notifications recorded in one case never count in the
    // next.
    prova::CartellaProva t;
    prova::AppProva p(t / "dati");
    notifica_spostati(p.app, esito(c.n, c.c));
    if (c.testo == nullptr) {
      EXPECT_TRUE(p.notifiche->empty()) << c.n << " " << c.c;
      continue;
    }
    ASSERT_EQ(p.notifiche->size(), 1u) << c.n << " " << c.c;
    EXPECT_EQ((*p.notifiche)[0].titolo, "Velmasta");
    EXPECT_EQ((*p.notifiche)[0].corpo, c.testo);
  }
}

TEST(NotificaSpostati, UnGiroFallitoMostraLErrore) {
  prova::CartellaProva t;
  prova::AppProva p(t / "dati");
  notifica_giro(p.app, errore("nessuna rete"));
  notifica_giro(p.app, esito(0, 0));
  notifica_giro(p.app, esito(3, 0));
  // Two, not three: the result with nothing moved and nothing failed adds no notification, as in
  // case {0, 0} above.
  ASSERT_EQ(p.notifiche->size(), 2u);
  EXPECT_EQ((*p.notifiche)[0].corpo, "Velmasta non è riuscito a completare il giro. nessuna rete");
  EXPECT_EQ((*p.notifiche)[1].corpo, "Spostati 3 file nuovi.");
}

TEST(NotificaSpostati, LImpostazioneSiRileggeAOgniNotifica) {
  prova::CartellaProva t;
  prova::AppProva p(t / "dati");
  notifica_spostati(p.app, esito(1, 0));  // no settings file yet: on
  // With these settings written, neither the moved file nor the failed pass below adds a
  // notification, so the count stays at the first one.
  ASSERT_TRUE(records::scrivi_impostazioni(p.dati, {{}, false, "", false, true}));
  notifica_spostati(p.app, esito(1, 0));
  notifica_giro(p.app, errore("guasto"));
  ASSERT_EQ(p.notifiche->size(), 1u);
  t.scrivi("dati/impostazioni.json", "{rotto");  // unreadable: on
  notifica_giro(p.app, errore("guasto"));
  EXPECT_EQ(p.notifiche->size(), 2u);
}

}  // namespace
}  // namespace velmasta::sorveglianza
