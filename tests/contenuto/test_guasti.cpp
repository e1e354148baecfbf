#include <gtest/gtest.h>

#include <random>

#include "contenuto/anteprima.hpp"
#include "contenuto/fixture.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/pdf_prova.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

std::string rumore(std::size_t n, unsigned seme) {
  std::mt19937 gen(seme);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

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
    const std::string varianti[] = {rumore(3000, n), c.buono.substr(0, 20),
                                    c.buono.substr(0, 8) + rumore(3000, n + 100)};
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

}  // namespace
}  // namespace velmasta::contenuto
