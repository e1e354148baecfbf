/*
 * Checks the PDF preview. `misura_pagina` turns page points into pixels, and the tests show that
 * extracted text is preferred. When there is no text the first page is drawn as a JPEG, and
 * damaged, encrypted, empty or unsizable files give no preview.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "contenuto/pagina.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/pdf_prova.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

// No PDFium library anywhere: the page is rendered with poppler.
const std::vector<std::filesystem::path> NESSUNA_LIBRERIA = {"/nessuna/cartella/libpdfium.so"};

// The width is always 1024, and the height is 1024·h/w rounded to the nearest pixel. For example,
// 595×842 gives 1449.09 → 1449, and 842×595 gives 723.6 → 724 rather than 723. 10×639.6 gives
// 65495 and is accepted, while 10×640 reaches 65536 and is refused. 2000×0.1 rounds to 0 pixels
// and is refused, as are zero, negative, NaN, infinite and enormous sizes.
TEST(MisuraPagina, LarghezzaMilleventiquattroAltezzaProporzionale) {
  struct Caso {
    float w, h;
    std::optional<Misura> attesa;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Caso casi[] = {
      {595, 842, Misura{1024, 1449}},    {612, 792, Misura{1024, 1325}},
      {842, 595, Misura{1024, 724}},     {1024, 1, Misura{1024, 1}},
      {10, 639.6f, Misura{1024, 65495}}, {10, 640, std::nullopt},  // 65536 pixels high
      {1, 1e30f, std::nullopt},          {0, 842, std::nullopt},
      {nan, 842, std::nullopt},          {595, nan, std::nullopt},
      {inf, 842, std::nullopt},          {-595, 842, std::nullopt},
      {2000, 0.1f, std::nullopt},  // under half a pixel high
  };
  for (const auto& c : casi) EXPECT_EQ(misura_pagina(c.w, c.h), c.attesa) << c.w << " x " << c.h;
}

// Decodes the bytes of an image preview as JPEG; a text preview or no preview gives nullopt.
std::optional<prova::JpegLetto> immagine_di(const std::optional<Anteprima>& a) {
  if (!a || !std::holds_alternative<Immagine>(*a)) return std::nullopt;
  return prova::leggi_jpeg(std::get<Immagine>(*a).dati);
}

TEST(AnteprimaPdf, IlTestoQuandoCE) {
  prova::CartellaProva dir;
  auto file = dir.scrivi("fattura.pdf", prova::pdf_con_testo());
  auto a = anteprima_pdf(file.string(), NESSUNA_LIBRERIA);
  ASSERT_TRUE(a && std::holds_alternative<Testo>(*a));
  EXPECT_EQ(std::get<Testo>(*a).testo, "Fattura Rossi");
  // Through the entry point, with the real library search.
  auto b = estrai_anteprima(file.string(), "PDF");
  ASSERT_TRUE(b && std::holds_alternative<Testo>(*b));
  EXPECT_EQ(std::get<Testo>(*b).testo, "Fattura Rossi");
}

// 150 lines of 8-point text, well over 4096 bytes once extracted.
TEST(AnteprimaPdf, TestoLungoTroncato) {
  prova::CartellaProva dir;
  std::string righe;
  for (int i = 0; i < 150; ++i)
    righe += "BT /F1 8 Tf 10 " + std::to_string(800 - i * 5) + " Td (riga di testo numero " +
             std::to_string(i) + " citt\\340) Tj ET\n";
  auto file = dir.scrivi("lungo.pdf", prova::pdf(righe));
  auto a = anteprima_pdf(file.string(), NESSUNA_LIBRERIA);
  ASSERT_TRUE(a && std::holds_alternative<Testo>(*a));
  const std::string& t = std::get<Testo>(*a).testo;
  // The range lets the cut fall up to three bytes short of 4096.
  EXPECT_GE(t.size(), 4093u);
  EXPECT_LE(t.size(), 4096u);
  // The text must begin with the first line drawn, so the order is kept from the top.
  EXPECT_EQ(t.rfind("riga di testo numero 0", 0), 0u);
}

TEST(AnteprimaPdf, SenzaTestoLaPrimaPaginaDisegnata) {
  prova::CartellaProva dir;
  struct Caso {
    const char* nome;
    std::string pdf;
    int altezza;
  };
  // The whitespace-only text layer counts as no text, so it is drawn like the shape-only page.
  const Caso casi[] = {
      {"solo una forma, A4", prova::pdf_solo_forma(), 1449},
      {"testo di soli spazi", prova::pdf_testo_bianco(), 1449},
      {"lettera", prova::pdf_solo_forma(612, 792), 1325},
  };
  for (const auto& c : casi) {
    auto file = dir.scrivi("scansione.pdf", c.pdf);
    auto img = immagine_di(anteprima_pdf(file.string(), NESSUNA_LIBRERIA));
    ASSERT_TRUE(img) << c.nome;
    EXPECT_EQ(img->larghezza, 1024) << c.nome;
    EXPECT_EQ(img->altezza, c.altezza) << c.nome;
    // Opaque white under the page's drawing.
    auto bianco = img->a(900, c.altezza - 100);
    for (int v : bianco) EXPECT_GT(v, 240) << c.nome;
  }
  auto file = dir.scrivi("forma.pdf", prova::pdf_solo_forma());
  auto img = immagine_di(anteprima_pdf(file.string(), NESSUNA_LIBRERIA));
  ASSERT_TRUE(img);
  // (200, 200) lies inside the red quarter.
  auto rosso = img->a(200, 200);
  EXPECT_GT(rosso[0], 230);
  EXPECT_LT(rosso[1], 25);
  EXPECT_LT(rosso[2], 25);
}

TEST(AnteprimaPdf, NienteQuandoNonSiPuoDisegnare) {
  prova::CartellaProva dir;
  struct Caso {
    const char* nome;
    std::string byte;
  };
  // The 10×1000 page would be 1024·1000/10 = 102400 pixels high, which `misura_pagina` refuses.
  const Caso casi[] = {
      {"nessuna pagina", prova::pdf_senza_pagine()},
      {"cifrato", prova::pdf_cifrato()},
      {"pagina troppo stretta", prova::pdf_solo_forma(10, 1000)},
      {"non un PDF", "questo non e un PDF"},
      {"vuoto", ""},
      {"troncato", prova::pdf_solo_forma().substr(0, 120)},
  };
  for (const auto& c : casi) {
    auto file = dir.scrivi("x.pdf", c.byte);
    EXPECT_FALSE(anteprima_pdf(file.string(), NESSUNA_LIBRERIA)) << c.nome;
  }
  EXPECT_FALSE(anteprima_pdf((dir / "manca.pdf").string(), NESSUNA_LIBRERIA));
}

}  // namespace
}  // namespace velmasta::contenuto
