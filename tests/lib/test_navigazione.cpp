/*
 * Table-driven checks of decidi_navigazione, which turns a navigation request into consenti,
 * rifiuta or apri_fuori. A request carries the address, the new-window flag, whether a link was
 * clicked, the mouse button, the modifier keys and pagina, the program's own page. Each case sets
 * only the fields it names through designated initializers, and the rest keep their defaults.
 */
#include <gtest/gtest.h>

#include "lib/navigazione.hpp"

namespace velmasta::lib {
namespace {

// In these rows the embedded page is allowed in place, even from a click; apri_fuori comes from a
// left click (pulsante 1) on a link that opens a new window or carries ctrl or shift, with no alt
// or meta, to an http, https, mailto or tel address; javascript:, button 2, or a new window
// without a click are refused.
TEST(Navigazione, LaFinestraRestaSullaPaginaLocale) {
  using N = Navigazione;
  struct Caso {
    RichiestaNavigazione r;
    N attesa;
  };
  const Caso casi[] = {
      {{.indirizzo = "velmasta://localhost/index.html"}, N::consenti},
      {{.indirizzo = "velmasta://localhost/index.html", .click_su_link = true, .pulsante = 1},
       N::consenti},
      // Away from the page: refused, however it was asked for.
      {{.indirizzo = "https://velmasta.app"}, N::rifiuta},
      {{.indirizzo = "https://velmasta.app", .click_su_link = true, .pulsante = 1}, N::rifiuta},
      {{.indirizzo = "velmasta://localhostx/"}, N::rifiuta},
      {{.indirizzo = "file:///etc/passwd",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 1},
       N::rifiuta},
      {{.indirizzo = "velmasta://localhost/index.html",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 1},
       N::rifiuta},
      // The opener's links.
      {{.indirizzo = "https://velmasta.app",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 1},
       N::apri_fuori},
      {{.indirizzo = "http://x.test", .click_su_link = true, .pulsante = 1, .ctrl = true},
       N::apri_fuori},
      {{.indirizzo = "mailto:a@b.test", .click_su_link = true, .pulsante = 1, .shift = true},
       N::apri_fuori},
      {{.indirizzo = "tel:+39000", .nuova_finestra = true, .click_su_link = true, .pulsante = 1},
       N::apri_fuori},
      {{.indirizzo = "https://velmasta.app",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 2},
       N::rifiuta},
      {{.indirizzo = "https://velmasta.app",
        .click_su_link = true,
        .pulsante = 1,
        .ctrl = true,
        .alt = true},
       N::rifiuta},
      {{.indirizzo = "https://velmasta.app",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 1,
        .meta = true},
       N::rifiuta},
      {{.indirizzo = "javascript:alert(1)",
        .nuova_finestra = true,
        .click_su_link = true,
        .pulsante = 1},
       N::rifiuta},
      {{.indirizzo = "https://velmasta.app", .nuova_finestra = true, .pulsante = 1}, N::rifiuta},
  };
  // Streaming the address identifies the failing row.
  for (const auto& c : casi) EXPECT_EQ(decidi_navigazione(c.r), c.attesa) << c.r.indirizzo;
}

TEST(Navigazione, LaPaginaDiSviluppoSoloQuandoEQuellaDelProgramma) {
  const std::string_view SVILUPPO = "http://127.0.0.1:1420/";
  // With pagina unset, the development address is not the program's page and is refused.
  EXPECT_EQ(decidi_navigazione({.indirizzo = SVILUPPO}), Navigazione::rifiuta);
  EXPECT_EQ(decidi_navigazione({.indirizzo = SVILUPPO, .pagina = SVILUPPO}), Navigazione::consenti);
  // Once the development page is the program's page, the embedded address no longer counts as it.
  EXPECT_EQ(
      decidi_navigazione({.indirizzo = "velmasta://localhost/index.html", .pagina = SVILUPPO}),
      Navigazione::rifiuta);
  // Port 14200 is not matched through its prefix 1420.
  EXPECT_EQ(decidi_navigazione({.indirizzo = "http://127.0.0.1:14200/", .pagina = SVILUPPO}),
            Navigazione::rifiuta);
}

}  // namespace
}  // namespace velmasta::lib
