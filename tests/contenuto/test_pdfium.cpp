/*
 * Checks how anteprima_pdf renders a PDF through a library loaded at run time, using the Finto
 * library, which writes one log line per call it receives. Each expected log is built by joining
 * fixed fragments with operator+, in the order the calls must happen. The fixture writes a
 * one-page PDF and keeps Finto loaded. Each test calls configura first, then renders, then
 * compares registro() against the joined fragments. The cases cover forms, the order of release on
 * every failure, skipping unusable candidates, text PDFs that never reach the library, renders
 * that must not overlap, and the candidate search order.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "contenuto/pdf.hpp"
#include "contenuto/pdf_prova.hpp"
#include "contenuto/pdfium_finto.hpp"
#include "platform/libreria.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

// Holds the stand-in open for the test, so that its record outlives each preview's own
// loading and unloading of it.
class Finto {
 public:
  // Throws when the file cannot be loaded, so a missing library fails the fixture at construction.
  // Both entry points are found by name and cast to their C signatures.
  explicit Finto(const char* file) : lib_(libreria::LibreriaDinamica::carica(file)) {
    if (!lib_) throw std::runtime_error("stand-in not loaded");
    configura_ = reinterpret_cast<void (*)(const ConfigFinto*)>(lib_->simbolo("finto_configura"));
    registro_ = reinterpret_cast<const char* (*)()>(lib_->simbolo("finto_registro"));
  }
  void configura(const ConfigFinto& c) { configura_(&c); }
  // Splits the library's log text on newlines, one string per logged call. An empty log gives an
  // empty vector.
  std::vector<std::string> registro() {
    std::vector<std::string> righe;
    std::istringstream in(registro_());
    for (std::string r; std::getline(in, r);) righe.push_back(r);
    return righe;
  }

 private:
  std::optional<libreria::LibreriaDinamica> lib_;
  void (*configura_)(const ConfigFinto*) = nullptr;
  const char* (*registro_)() = nullptr;
};

// A candidate list holding one path, so anteprima_pdf tries only Finto and never another copy
// found on the system.
const std::vector<std::filesystem::path> SOLO_FINTO = {PDFIUM_FINTO};

using Righe = std::vector<std::string>;

// Takes the left side by value and appends the right side, so fragments can be chained in call
// order without changing the shared constants.
Righe operator+(Righe a, const Righe& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The number in the load line is the PDF's size in bytes, which is why the fixture measures the
// file it wrote.
Righe apertura(std::size_t lunghezza) {
  return {"FPDF_InitLibrary",
          "FPDF_LoadCustomDocument " + std::to_string(lunghezza) + " nessuna %PDF- coda 0"};
}
const Righe MODULI = {"FPDFDOC_InitFormFillEnvironment documento 2 vuoto",
                      "FPDF_GetFormType documento"};
const Righe PAGINA = {"FPDF_GetPageCount documento", "FPDF_LoadPage documento 0",
                      "FPDF_GetPageWidthF pagina", "FPDF_GetPageHeightF pagina"};
// For disegno(1024, 1449), the three lines are "FPDFBitmap_CreateEx 1024 1449 4 nullo 0", the fill
// " 0 0 1024 1449 ffffffff" and the page render over the same rectangle.
Righe disegno(int w, int h) {
  std::string misura = " 0 0 " + std::to_string(w) + " " + std::to_string(h);
  return {"FPDFBitmap_CreateEx " + std::to_string(w) + " " + std::to_string(h) + " 4 nullo 0",
          "FPDFBitmap_FillRect bitmap" + misura + " ffffffff",
          "FPDF_RenderPageBitmap bitmap pagina" + misura + " 0 17"};
}
// Form drawing over the whole bitmap. It is expected only when the document reports a form type.
Righe ffl(int w, int h) {
  return {"FPDF_FFLDraw moduli bitmap pagina 0 0 " + std::to_string(w) + " " + std::to_string(h) +
          " 0 17"};
}
// The pixels are read back before the bitmap is destroyed, and Destroy comes before the page is
// closed.
const Righe LETTURA = {"FPDFBitmap_GetBuffer bitmap", "FPDFBitmap_GetStride bitmap",
                       "FPDFBitmap_GetHeight bitmap", "FPDFBitmap_GetFormat bitmap",
                       "FPDFBitmap_GetWidth bitmap",  "FPDFBitmap_GetHeight bitmap",
                       "FPDFBitmap_Destroy bitmap"};
const Righe CHIUDI_PAGINA = {"FPDF_ClosePage pagina"};
const Righe ESCI_MODULI = {"FPDFDOC_ExitFormFillEnvironment moduli"};
const Righe CHIUSURA = {"FPDF_CloseDocument documento", "FPDF_DestroyLibrary"};

// Gives nothing when there is no preview or the preview is not an image. Otherwise it decodes the
// JPEG bytes so that pixels can be checked.
std::optional<prova::JpegLetto> immagine_di(const std::optional<Anteprima>& a) {
  if (!a || !std::holds_alternative<Immagine>(*a)) return std::nullopt;
  return prova::leggi_jpeg(std::get<Immagine>(*a).dati);
}

// Members are initialised in declaration order. scansione needs dir, and lunghezza needs
// scansione, so reordering these fields would read an unwritten file.
class Pdfium : public ::testing::Test {
 protected:
  prova::CartellaProva dir;
  Finto finto{PDFIUM_FINTO};
  std::filesystem::path scansione = dir.scrivi("scansione.pdf", prova::pdf_solo_forma());
  std::size_t lunghezza = prova::leggi(scansione).size();
};

// With the default configuration there is no form, so the form environment is left straight after
// FPDF_GetFormType, before any page call. The width is fixed at 1024 and the height follows the
// page's shape: for example 1024 × 842 / 595 ≈ 1449 for an A4 page.
TEST_F(Pdfium, PaginaA4SenzaModuli) {
  finto.configura({});
  auto img = immagine_di(anteprima_pdf(scansione.string(), SOLO_FINTO));
  EXPECT_EQ(finto.registro(), apertura(lunghezza) + MODULI + ESCI_MODULI + PAGINA +
                                  disegno(1024, 1449) + LETTURA + CHIUDI_PAGINA + CHIUSURA);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->larghezza, 1024);
  EXPECT_EQ(img->altezza, 1449);
  // The stand-in draws red over the top-left quarter, in R, G, B, A byte order.
  auto rosso = img->a(100, 100);
  EXPECT_GT(rosso[0], 230);
  EXPECT_LT(rosso[2], 25);
  // The bottom-right corner keeps the white fill (ffffffff), so every channel there is near 255.
  for (int v : img->a(900, 1400)) EXPECT_GT(v, 240);
}

// Form drawing depends on the form environment. With a form type of 1, the environment stays open
// until after the page is closed and FPDF_FFLDraw paints blue in the bottom-left. With a null form
// handle, only the init line appears: no type query, no exit and no form drawing.
TEST_F(Pdfium, ModuliDisegnatiSoloConUnModulo) {
  struct Caso {
    const char* nome;
    ConfigFinto config;
    Righe atteso;
    bool blu;
  };
  const Righe base = apertura(lunghezza);
  const Caso casi[] = {
      {"documento con moduli", ConfigFinto{.tipo_modulo = 1},
       base + MODULI + PAGINA + disegno(1024, 1449) + ffl(1024, 1449) + LETTURA + CHIUDI_PAGINA +
           ESCI_MODULI + CHIUSURA,
       true},
      {"nessun handle dei moduli", ConfigFinto{.moduli_nulli = true},
       base + Righe{MODULI[0]} + PAGINA + disegno(1024, 1449) + LETTURA + CHIUDI_PAGINA + CHIUSURA,
       false},
  };
  for (const auto& c : casi) {
    finto.configura(c.config);
    auto img = immagine_di(anteprima_pdf(scansione.string(), SOLO_FINTO));
    EXPECT_EQ(finto.registro(), c.atteso) << c.nome;
    ASSERT_TRUE(img) << c.nome;
    auto basso_sinistra = img->a(100, 1300);
    // Blue means channel 2 high and channel 0 low. The check must come out false when no form was
    // drawn.
    EXPECT_EQ(basso_sinistra[2] > 230 && basso_sinistra[0] < 25, c.blu) << c.nome;
  }
}

// Each case fails at a different step, and the expected log releases exactly what was acquired,
// newest first. A null document gets only FPDF_DestroyLibrary. No pages leaves the forms before
// the count is logged. A failed page load with form type 2 keeps the form environment until after
// that failure. A failed bitmap still closes the page.
TEST_F(Pdfium, OgniFallimentoRilasciaInOrdine) {
  struct Caso {
    const char* nome;
    ConfigFinto config;
    Righe atteso;
  };
  const Righe base = apertura(lunghezza);
  const Caso casi[] = {
      {"documento che non si carica", ConfigFinto{.documento_nullo = true},
       base + Righe{"FPDF_DestroyLibrary"}},
      {"nessuna pagina", ConfigFinto{.pagine = 0},
       base + MODULI + ESCI_MODULI + Righe{PAGINA[0]} + CHIUSURA},
      {"pagina che non si carica", ConfigFinto{.tipo_modulo = 2, .pagina_nulla = true},
       base + MODULI + Righe{PAGINA[0], PAGINA[1]} + ESCI_MODULI + CHIUSURA},
      {"bitmap non creata", ConfigFinto{.bitmap_nulla = true},
       base + MODULI + ESCI_MODULI + PAGINA + Righe{disegno(1024, 1449)[0]} + CHIUDI_PAGINA +
           CHIUSURA},
      // 10 x 1000 points would be 102400 pixels high: refused before any bitmap.
      {"pagina troppo stretta", ConfigFinto{.larghezza_pt = 10, .altezza_pt = 1000},
       base + MODULI + ESCI_MODULI + PAGINA + CHIUDI_PAGINA + CHIUSURA},
  };
  for (const auto& c : casi) {
    finto.configura(c.config);
    // A library that loaded has the last word: poppler is not asked instead.
    EXPECT_FALSE(anteprima_pdf(scansione.string(), SOLO_FINTO)) << c.nome;
    EXPECT_EQ(finto.registro(), c.atteso) << c.nome;
  }
}

// The missing path and PDFIUM_INCOMPLETO are both skipped. The incomplete library is loaded but
// logs nothing, so none of its functions are called. The full library then runs a whole cycle,
// from init to destroy.
TEST_F(Pdfium, CandidatiSaltatiFinoAQuelloCompleto) {
  Finto incompleto{PDFIUM_INCOMPLETO};
  finto.configura({});
  incompleto.configura({});
  const std::vector<std::filesystem::path> candidati = {dir / "manca" / "libpdfium.so",
                                                        PDFIUM_INCOMPLETO, PDFIUM_FINTO};
  auto img = immagine_di(anteprima_pdf(scansione.string(), candidati));
  ASSERT_TRUE(img);
  EXPECT_TRUE(incompleto.registro().empty());
  EXPECT_EQ(finto.registro().front(), "FPDF_InitLibrary");
  EXPECT_EQ(finto.registro().back(), "FPDF_DestroyLibrary");

  // Only unusable candidates: poppler renders the page (its red quarter is the PDF's own).
  auto da_poppler = immagine_di(anteprima_pdf(scansione.string(), {PDFIUM_INCOMPLETO}));
  // The poppler fallback gives the same 1449-pixel height as Finto for this page.
  ASSERT_TRUE(da_poppler);
  EXPECT_EQ(da_poppler->altezza, 1449);
  EXPECT_TRUE(incompleto.registro().empty());
}

// A PDF that yields text is answered as Testo without any call into the library, so the log stays
// empty.
TEST_F(Pdfium, IlTestoNonPassaDalRenderer) {
  finto.configura({});
  auto file = dir.scrivi("testo.pdf", prova::pdf_con_testo());
  auto a = anteprima_pdf(file.string(), SOLO_FINTO);
  ASSERT_TRUE(a && std::holds_alternative<Testo>(*a));
  EXPECT_TRUE(finto.registro().empty());
}

// Four threads each render five times, 20 renders in all. attesa_us makes each call slow, so
// overlapping renders would have time to meet. Each render initialises the library once, hence 20
// InitLibrary lines. Each thread counts its successes in its own slot of riusciti, so the counters
// need no lock.
TEST_F(Pdfium, RenderingMaiSovrapposti) {
  finto.configura({.attesa_us = 2000});
  std::vector<std::thread> fili;
  int riusciti[4] = {};
  for (int t = 0; t < 4; ++t) {
    fili.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i)
        riusciti[t] += anteprima_pdf(scansione.string(), SOLO_FINTO) ? 1 : 0;
    });
  }
  for (auto& f : fili) f.join();
  auto righe = finto.registro();
  EXPECT_EQ(std::count(righe.begin(), righe.end(), "SOVRAPPOSTO"), 0);
  EXPECT_EQ(std::count(righe.begin(), righe.end(), "FPDF_InitLibrary"), 20);
  EXPECT_EQ(riusciti[0] + riusciti[1] + riusciti[2] + riusciti[3], 20);
}

// The expected order is the folder of the running executable, then its pdfium subfolder, then the
// bare name, which is left to the system's library search.
TEST(CandidatiPdfium, AccantoAlProgrammaPoiRicercaDiSistema) {
  auto cartella = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::vector<std::filesystem::path> attesi = {
      cartella / "libpdfium.so", cartella / "pdfium" / "libpdfium.so", "libpdfium.so"};
  EXPECT_EQ(candidati_pdfium(), attesi);
}

}  // namespace
}  // namespace velmasta::contenuto
