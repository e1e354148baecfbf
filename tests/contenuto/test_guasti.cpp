#include <gtest/gtest.h>

#include "contenuto/anteprima.hpp"
#include "contenuto/fixture.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/pdf_prova.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

// Damaged files of every kind: no preview, nothing on standard error, the process goes on.
TEST(FileGuasti, NessunaAnteprimaENessunMessaggio) {
  prova::CartellaProva dir;
  const auto rgb = prova::pixel_pieni(64, 64, {9, 99, 199});
  std::string docx_buono = [&] {
    auto f = dir / "buono.docx";
    prova::scrivi_zip(f, {{"word/document.xml", std::string(6000, 'w')}});
    return prova::leggi(f);
  }();
  struct Caso {
    std::string estensione;
    std::string buono;  // a valid file of the kind, cut short below
  };
  const Caso casi[] = {
      {"jpg", prova::jpeg(64, 64, rgb)},
      {"png", prova::png(64, 64, 3, rgb)},
      {"gif", prova::gif(64, 64, false)},
      {"bmp", prova::bmp(64, 64, rgb)},
      {"tif", prova::tiff(dir.radice(), 64, 64, rgb)},
      {"webp", prova::webp(64, 64, rgb)},
      {"pdf", prova::pdf_solo_forma()},
      {"docx", docx_buono},
  };
  testing::internal::CaptureStderr();
  int n = 0;
  for (const auto& c : casi) {
    const std::string varianti[] = {prova::rumore(3000, n), c.buono.substr(0, 20),
                                    c.buono.substr(0, 8) + prova::rumore(3000, n + 100)};
    for (const auto& byte : varianti) {
      auto file = dir.scrivi("guasto" + std::to_string(n++) + "." + c.estensione, byte);
      auto a = c.estensione == "pdf" ? anteprima_pdf(file.string(), {})
                                     : estrai_anteprima(file.string(), c.estensione);
      EXPECT_FALSE(a) << file;
    }
  }
  std::string messaggi = testing::internal::GetCapturedStderr();
  EXPECT_EQ(messaggi, "");
}

// A file that is itself a link is never opened, whatever it points at: only the file itself
// gives a preview.
TEST(FileCollegati, NessunaAnteprimaDaUnCollegamento) {
  prova::CartellaProva dir;
  const auto rgb = prova::pixel_pieni(16, 16, {9, 99, 199});
  const std::string docx = (dir / "vero.docx").string();
  prova::scrivi_zip(docx, {{"word/document.xml", "<w>testo segreto</w>"}});
  struct Caso {
    std::string estensione;
    std::string vero;  // a file of the kind that gives a preview
  };
  const Caso casi[] = {
      {"txt", dir.scrivi("vero.txt", "testo segreto").string()},
      {"png", dir.scrivi("vero.png", prova::png(16, 16, 3, rgb)).string()},
      {"pdf", dir.scrivi("vero.pdf", prova::pdf_con_testo()).string()},
      {"docx", docx},
  };
  for (const auto& c : casi) {
    ASSERT_TRUE(estrai_anteprima(c.vero, c.estensione)) << c.vero;
    const auto link = dir / ("link." + c.estensione);
    std::filesystem::create_symlink(c.vero, link);
    EXPECT_FALSE(estrai_anteprima(link.string(), c.estensione)) << link;
  }
}

}  // namespace
}  // namespace velmasta::contenuto
