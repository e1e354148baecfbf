#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "contenuto/anteprima.hpp"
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

// Top half one colour, bottom half another: shows that rows keep their order and place.
std::vector<std::uint8_t> due_bande(int w, int h) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (y < h / 2) {
        rgb.insert(rgb.end(), {255, 0, 0});
      } else {
        rgb.insert(rgb.end(), {0, 255, 0});
      }
    }
  }
  return rgb;
}

TEST(AnteprimaImmagine, OgniFormatoDalSuoDecodificatore) {
  prova::CartellaProva dir;
  const auto rgb = due_bande(100, 50);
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
void scrivi_be32(std::string& s, std::size_t i, unsigned long v) {
  for (int k = 0; k < 4; ++k) s[i + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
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

  std::string png = prova::png(16, 16, 3, rgb);
  scrivi_be32(png, 16, 12000);  // IHDR width, then height, then the chunk's CRC
  scrivi_be32(png, 20, 9000);
  scrivi_be32(png, 29, crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17));

  std::string gif = prova::gif(16, 16, false);
  gif[6] = static_cast<char>(12000 & 0xFF);  // logical screen, little-endian
  gif[7] = static_cast<char>(12000 >> 8);
  gif[8] = static_cast<char>(9000 & 0xFF);
  gif[9] = static_cast<char>(9000 >> 8);
  std::size_t desc = gif.find(',', 13 + 6);  // image descriptor after the two-colour table
  ASSERT_NE(desc, std::string::npos);
  gif[desc + 5] = static_cast<char>(12000 & 0xFF);
  gif[desc + 6] = static_cast<char>(12000 >> 8);
  gif[desc + 7] = static_cast<char>(9000 & 0xFF);
  gif[desc + 8] = static_cast<char>(9000 >> 8);

  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.jpg", jpg).string(), "jpg"));
  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.png", png).string(), "png"));
  EXPECT_FALSE(estrai_anteprima(dir.scrivi("bomba.gif", gif).string(), "gif"));
}

}  // namespace
}  // namespace velmasta::contenuto
