#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "contenuto/anteprima.hpp"
#include "contenuto/decodifica.hpp"
#include "contenuto/fixture.hpp"
#include "contenuto/immagine.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::contenuto {
namespace {

std::optional<prova::JpegLetto> immagine_di(const std::optional<Anteprima>& a) {
  if (!a || !std::holds_alternative<Immagine>(*a)) return std::nullopt;
  const auto& img = std::get<Immagine>(*a);
  EXPECT_EQ(img.media_type, "image/jpeg");
  return prova::leggi_jpeg(img.dati);
}

void vicino(const std::vector<int>& colore, std::vector<int> atteso, const std::string& dove) {
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_NEAR(colore[i], atteso[i], 12) << dove << " canale " << i;
}

TEST(AnteprimaImmagine, OgniFormatoDalSuoDecodificatore) {
  prova::CartellaProva dir;
  const auto rgb = prova::due_bande(100, 50);
  struct Caso {
    const char* estensione;
    std::string byte;
  };
  const Caso casi[] = {
      {"jpg", prova::jpeg(100, 50, rgb)},
      {"JPEG", prova::jpeg(100, 50, rgb)},
      {"png", prova::png(100, 50, 3, rgb)},
      {"gif", prova::gif(100, 50, false)},
      {"gif", prova::gif(100, 50, true)},
      {"bmp", prova::bmp(100, 50, rgb)},
      {"tif", prova::tiff(dir.radice(), 100, 50, rgb)},
      {"tiff", prova::tiff(dir.radice(), 100, 50, rgb)},
      {"webp", prova::webp(100, 50, rgb)},
  };
  int n = 0;
  for (const auto& c : casi) {
    auto file = dir.scrivi("img" + std::to_string(n++) + "." + c.estensione, c.byte);
    auto img = immagine_di(estrai_anteprima(file.string(), c.estensione));
    ASSERT_TRUE(img) << c.estensione;
    EXPECT_EQ(img->larghezza, 1024) << c.estensione;
    EXPECT_EQ(img->altezza, 512) << c.estensione;
    vicino(img->a(512, 100), {255, 0, 0}, std::string(c.estensione) + " sopra");
    vicino(img->a(512, 400), {0, 255, 0}, std::string(c.estensione) + " sotto");
  }
}

TEST(AnteprimaImmagine, DecodificatoreSceltoDallEstensione) {
  prova::CartellaProva dir;
  const auto rgb = prova::pixel_pieni(20, 20, {1, 2, 3});
  auto png_come_jpg = dir.scrivi("foto.jpg", prova::png(20, 20, 3, rgb));
  auto jpg_come_png = dir.scrivi("foto.png", prova::jpeg(20, 20, rgb));
  auto webp_come_gif = dir.scrivi("foto.gif", prova::webp(20, 20, rgb));
  EXPECT_FALSE(estrai_anteprima(png_come_jpg.string(), "jpg"));
  EXPECT_FALSE(estrai_anteprima(jpg_come_png.string(), "png"));
  EXPECT_FALSE(estrai_anteprima(webp_come_gif.string(), "gif"));
  EXPECT_TRUE(estrai_anteprima(png_come_jpg.string(), "png"));
}

TEST(AnteprimaImmagine, AdattataAlRiquadroConLeProporzioni) {
  struct Caso {
    int w, h, attesa_w, attesa_h;
  };
  const Caso casi[] = {
      {100, 50, 1024, 512},     {4000, 3000, 1024, 768}, {3000, 1, 1024, 1},    {1, 3000, 1, 1024},
      {1024, 1024, 1024, 1024}, {1025, 3, 1024, 3},      {600, 800, 768, 1024},
  };
  prova::CartellaProva dir;
  for (const auto& c : casi) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.w) * c.h * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
    auto file = dir.scrivi("f.jpg", prova::jpeg(c.w, c.h, rgb));
    auto img = immagine_di(estrai_anteprima(file.string(), "jpg"));
    ASSERT_TRUE(img) << c.w << "x" << c.h;
    EXPECT_EQ(img->larghezza, c.attesa_w) << c.w << "x" << c.h;
    EXPECT_EQ(img->altezza, c.attesa_h) << c.w << "x" << c.h;
  }
}

TEST(AnteprimaImmagine, TrasparenzaTolta_NonFusaColBianco) {
  prova::CartellaProva dir;
  auto file = dir.scrivi("trasparente.png",
                         prova::png(64, 64, 4, prova::pixel_pieni(64, 64, {200, 30, 40, 0})));
  auto img = immagine_di(estrai_anteprima(file.string(), "png"));
  ASSERT_TRUE(img);
  vicino(img->a(512, 512), {200, 30, 40}, "pixel trasparente");
}

TEST(AnteprimaImmagine, GrigioE16Bit) {
  prova::CartellaProva dir;
  auto grigio = dir.scrivi("g.png", prova::png(30, 30, 1, prova::pixel_pieni(30, 30, {90})));
  auto img = immagine_di(estrai_anteprima(grigio.string(), "png"));
  ASSERT_TRUE(img);
  vicino(img->a(10, 10), {90, 90, 90}, "grigio");
  auto sedici = dir.scrivi("s.png", prova::png_16bit(40, 20));
  img = immagine_di(estrai_anteprima(sedici.string(), "png"));
  ASSERT_TRUE(img);
  EXPECT_EQ(img->altezza, 512);
  vicino(img->a(10, 10), {255, 255, 255}, "16 bit");
}

TEST(MisuraDecodificabile, FinoACentoMegapixel) {
  EXPECT_TRUE(misura_decodificabile(10000, 10000));
  EXPECT_TRUE(misura_decodificabile(100'000'000, 1));
  EXPECT_FALSE(misura_decodificabile(10001, 10000));
  EXPECT_FALSE(misura_decodificabile(0, 10));
  EXPECT_FALSE(misura_decodificabile(10, 0));
  EXPECT_FALSE(misura_decodificabile(0xFFFFFFFFull, 0xFFFFFFFFull));
}

void scrivi_be16(std::string& s, std::size_t i, unsigned v) {
  s[i] = static_cast<char>(v >> 8);
  s[i + 1] = static_cast<char>(v & 0xFF);
}

// Headers that announce 12000 x 9000 pixels (108 megapixels) over a small body: refused from
// the header, where decoding would allocate hundreds of megabytes.
TEST(AnteprimaImmagine, BombeDiDecompressioneRifiutateDallIntestazione) {
  prova::CartellaProva dir;
  const auto rgb = prova::pixel_pieni(16, 16, {10, 20, 30});

  std::string jpg = prova::jpeg(16, 16, rgb);
  std::size_t sof = jpg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  scrivi_be16(jpg, sof + 5, 9000);
  scrivi_be16(jpg, sof + 7, 12000);
  const std::string png = prova::png_con_misura(prova::png(16, 16, 3, rgb), 12000, 9000);
  const std::string gif = prova::gif_con_misura(prova::gif(16, 16, false), 12000, 9000);

  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.jpg", jpg).string(), "jpg"));
  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.png", png).string(), "png"));
  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.gif", gif).string(), "gif"));
}

std::optional<Anteprima> anteprima_di(const prova::CartellaProva& dir,
                                      const prova::FileDiProva& f) {
  azzera_buffer_pixel_massimo();
  return estrai_anteprima(dir.scrivi(f.nome + "." + f.estensione, f.byte).string(), f.estensione);
}

// Headers that claim up to 100 megapixels (within the limit of pixels) over a few kilobytes of
// data, which no coding of theirs can expand that far: no preview, and the decoders never ask
// for the picture's buffer.
TEST(AnteprimaImmagine, PiuPixelDiQuantiIDatiPossonoDare) {
  prova::CartellaProva dir;
  const std::string bmp = prova::bmp(18, 18, prova::due_bande(18, 18));
  const std::string pochi_dati = prova::rumore(4000, 7);
  auto casi = prova::file_che_dichiarano_troppo(dir.radice());
  const prova::FileDiProva altri[] = {
      // One byte of the last row's pixels missing.
      {"bmp_corta", "bmp", bmp.substr(0, bmp.size() - 3)},
      {"tiff_lzw_100mp", "tif",
       prova::tiff_dichiarata(dir.radice(), 10000, 9999, COMPRESSION_LZW, pochi_dati)},
      {"tiff_deflate_100mp", "tif",
       prova::tiff_dichiarata(dir.radice(), 10000, 9999, COMPRESSION_ADOBE_DEFLATE, pochi_dati)},
      {"tiff_packbits_100mp", "tif",
       prova::tiff_dichiarata(dir.radice(), 10000, 9999, COMPRESSION_PACKBITS, pochi_dati)},
      // Half the rows' bytes missing (the directory that follows them does not make up for it).
      {"tiff_a_meta", "tif",
       prova::tiff_dichiarata(dir.radice(), 64, 64, COMPRESSION_NONE,
                              prova::rumore(64 * 64 * 3 / 2, 8))},
  };
  casi.insert(casi.end(), std::begin(altri), std::end(altri));
  for (const auto& c : casi) {
    EXPECT_FALSE(anteprima_di(dir, c)) << c.nome;
    // The claimed picture's buffer would take hundreds of megabytes.
    EXPECT_LT(buffer_pixel_massimo(), std::size_t{1} << 20) << c.nome;
  }
}

// Files whose data can give what their headers claim, up to the greatest expansion their
// coding reaches in practice (one colour at the highest level): previewed, their whole buffer
// asked for.
TEST(AnteprimaImmagine, DatiCheBastanoPerLaMisuraDichiarata) {
  prova::CartellaProva dir;
  const auto bande = prova::due_bande(18, 18);
  const std::string bmp = prova::bmp(18, 18, bande);
  const int lato = 3000;
  // Grey, so that even run-length coding repeats each byte as long as it can.
  const auto pieni = prova::pixel_pieni(lato, lato, {90, 90, 90});
  struct Caso {
    prova::FileDiProva file;
    int w, h;
  };
  const Caso casi[] = {
      {{"bmp", "bmp", bmp}, 18, 18},
      {{"bmp_senza_ultimo_riempimento", "bmp", bmp.substr(0, bmp.size() - 2)}, 18, 18},
      {{"tiff_esatta", "tif",
        prova::tiff_dichiarata(dir.radice(), 64, 64, COMPRESSION_NONE,
                               prova::rumore(64 * 64 * 3, 8))},
       64,
       64},
      {{"png_al_massimo", "png", prova::png_al_massimo(lato, lato, pieni)}, lato, lato},
      {{"gif_a_bande", "gif", prova::gif(lato, lato, false)}, lato, lato},
      {{"tiff_lzw", "tif", prova::tiff(dir.radice(), lato, lato, pieni)}, lato, lato},
      {{"tiff_deflate", "tif",
        prova::tiff(dir.radice(), lato, lato, pieni, 3, COMPRESSION_ADOBE_DEFLATE)},
       lato,
       lato},
      {{"tiff_packbits", "tif",
        prova::tiff(dir.radice(), lato, lato, pieni, 3, COMPRESSION_PACKBITS)},
       lato,
       lato},
  };
  for (const auto& c : casi) {
    EXPECT_TRUE(anteprima_di(dir, c.file)) << c.file.nome;
    EXPECT_GE(buffer_pixel_massimo(), static_cast<std::size_t>(c.w) * c.h * 3) << c.file.nome;
  }
}

// Unassociated alpha in a TIFF is dropped as in a PNG: a pixel keeps its colour whatever its
// alpha, none is darkened. Associated alpha gives the samples as stored.
TEST(AnteprimaImmagine, AlfaDelTiffTolta_ComeNelPng) {
  prova::CartellaProva dir;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      if (x < 32) {
        rgba.insert(rgba.end(), {78, 141, 192, 175});
      } else {
        rgba.insert(rgba.end(), {200, 30, 40, 0});
      }
    }
  }
  auto come_png = anteprima_di(dir, {"alfa", "png", prova::png(64, 64, 4, rgba)});
  ASSERT_TRUE(come_png);
  for (int alfa : {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_ASSOCALPHA}) {
    auto come_tiff = anteprima_di(
        dir, {"alfa", "tif", prova::tiff(dir.radice(), 64, 64, rgba, 4, COMPRESSION_LZW, alfa)});
    ASSERT_TRUE(come_tiff) << alfa;
    auto img = immagine_di(come_tiff);
    ASSERT_TRUE(img) << alfa;
    vicino(img->a(200, 512), {78, 141, 192}, "alfa 175");
    vicino(img->a(800, 512), {200, 30, 40}, "alfa 0");
    // The same pixels give the same preview, byte for byte.
    EXPECT_TRUE(std::get<Immagine>(*come_tiff).dati == std::get<Immagine>(*come_png).dati) << alfa;
  }
}

// Rows stored from the top (a negative height) read as such.
TEST(AnteprimaImmagine, BmpDallAltoInBasso) {
  prova::CartellaProva dir;
  std::string bmp = prova::bmp(100, 50, prova::due_bande(100, 50));
  // The rows stay stored from the bottom, so the bands swap.
  const auto altezza = static_cast<std::uint32_t>(-50);
  for (int k = 0; k < 4; ++k) bmp[22 + k] = static_cast<char>((altezza >> (8 * k)) & 0xFF);
  auto img = immagine_di(anteprima_di(dir, {"dall_alto", "bmp", bmp}));
  ASSERT_TRUE(img);
  vicino(img->a(512, 100), {0, 255, 0}, "sopra");
  vicino(img->a(512, 400), {255, 0, 0}, "sotto");
}

}  // namespace
}  // namespace velmasta::contenuto
