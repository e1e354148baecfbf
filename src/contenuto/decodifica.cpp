#include "contenuto/decodifica.hpp"

#include <stb/stb_image.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace velmasta::contenuto {

namespace {

struct ChiudiTj {
  void operator()(void* h) const { tjDestroy(h); }
};

thread_local std::size_t buffer_massimo = 0;

std::uint64_t le16(std::string_view b, std::size_t i) {
  return std::uint64_t{static_cast<unsigned char>(b[i])} |
         std::uint64_t{static_cast<unsigned char>(b[i + 1])} << 8;
}
std::uint64_t le32(std::string_view b, std::size_t i) { return le16(b, i) | le16(b, i + 2) << 16; }

struct IntestazioneBmp {
  std::uint64_t larghezza = 0;
  std::uint64_t altezza = 0;  // without the sign that marks rows stored top to bottom
  std::uint64_t inizio_pixel = 0;
  std::uint64_t bit = 0;  // per pixel
  std::uint64_t compressione = 0;
};

// The fields of a BMP header that size its pixel data; nothing when the header is cut short.
std::optional<IntestazioneBmp> intestazione_bmp(std::string_view b) {
  if (b.size() < 18) return std::nullopt;
  const std::uint64_t dimensione = le32(b, 14);
  if (dimensione < 12 || b.size() - 14 < dimensione) return std::nullopt;
  IntestazioneBmp t;
  t.inizio_pixel = le32(b, 10);
  if (dimensione == 12) {
    t.larghezza = le16(b, 18);
    t.altezza = le16(b, 20);
    t.bit = le16(b, 24);
    return t;
  }
  if (dimensione < 40) return std::nullopt;
  t.larghezza = le32(b, 18);
  const std::int64_t altezza = static_cast<std::int32_t>(static_cast<std::uint32_t>(le32(b, 22)));
  t.altezza = static_cast<std::uint64_t>(altezza < 0 ? -altezza : altezza);
  t.bit = le16(b, 28);
  t.compressione = le32(b, 30);
  return t;
}

// Whether the file holds the rows the header claims. Uncompressed and bit-field data (0 and 3)
// are rows of whole pixels, each padded to four bytes (the last one's padding may be missing);
// any other coding keeps only the limit of pixels.
bool bmp_contiene_le_righe(const IntestazioneBmp& t, std::uint64_t dimensione) {
  if (t.compressione != 0 && t.compressione != 3) return true;
  const std::uint64_t bit_riga = t.larghezza * t.bit;
  const std::uint64_t voluti = (bit_riga + 31) / 32 * 4 * (t.altezza - 1) + (bit_riga + 7) / 8;
  const std::uint64_t presenti = dimensione > t.inizio_pixel ? dimensione - t.inizio_pixel : 0;
  return dati_bastano(voluti, presenti, Codifica::Nessuna);
}

// The smallest of the decoder's reduced scales whose sides still reach the preview size, so
// that the final scaling always shrinks.
tjscalingfactor scala_jpeg(Misura originale) {
  Misura voluta = misura_adattata(originale);
  tjscalingfactor scelta{1, 1};
  int n = 0;
  const tjscalingfactor* fattori = tjGetScalingFactors(&n);
  long long area = static_cast<long long>(originale.larghezza) * originale.altezza;
  for (int i = 0; fattori != nullptr && i < n; ++i) {
    const tjscalingfactor f = fattori[i];
    if (f.num > f.denom) continue;
    int w = TJSCALED(originale.larghezza, f);
    int h = TJSCALED(originale.altezza, f);
    if (w < voluta.larghezza || h < voluta.altezza) continue;
    if (static_cast<long long>(w) * h < area) {
      area = static_cast<long long>(w) * h;
      scelta = f;
    }
  }
  return scelta;
}

}  // namespace

std::vector<unsigned char> buffer_rgb(Misura m) {
  const std::size_t byte =
      static_cast<std::size_t>(m.larghezza) * static_cast<std::size_t>(m.altezza) * 3;
  annota_buffer_pixel(byte);
  return std::vector<unsigned char>(byte);
}

void annota_buffer_pixel(std::size_t byte) { buffer_massimo = std::max(buffer_massimo, byte); }
std::size_t buffer_pixel_massimo() { return buffer_massimo; }
void azzera_buffer_pixel_massimo() { buffer_massimo = 0; }

bool dati_bastano(std::uint64_t voluti, std::uint64_t presenti, Codifica codifica) {
  // A file's size is far below 2^48, so the products below cannot overflow.
  presenti = std::min(presenti, std::uint64_t{1} << 48);
  switch (codifica) {
    case Codifica::Nessuna:
      return voluti <= presenti;
    case Codifica::Deflate:
      // A length and distance pair gives at most 258 bytes and takes at least two bits (a
      // one-bit code for each), so one byte gives at most 4 x 258 = 1032 bytes; a literal less.
      return voluti <= presenti * 1032;
    case Codifica::Lzw:
      // Codes are at most 12 bits wide, and a code of width b has a value below 2^b. Each
      // table entry is one sample longer than an earlier one, so that value's string is
      // shorter than 2^b; 2^b / b is greatest at b = 12, so each bit gives at most 4096 / 12
      // samples, one byte at most 8192 / 3.
      return voluti * 3 <= presenti * 8192;
    case Codifica::PackBits:
      // Two bytes repeat one byte at most 128 times.
      return voluti <= presenti * 64;
  }
  return false;
}

std::optional<FormatoImmagine> formato_immagine(std::string_view e) {
  if (e == "jpg" || e == "jpeg") return FormatoImmagine::Jpeg;
  if (e == "png") return FormatoImmagine::Png;
  if (e == "gif") return FormatoImmagine::Gif;
  if (e == "bmp") return FormatoImmagine::Bmp;
  if (e == "tif" || e == "tiff") return FormatoImmagine::Tiff;
  if (e == "webp") return FormatoImmagine::Webp;
  return std::nullopt;
}

std::optional<Decodificata> decodifica(std::string_view byte, FormatoImmagine formato,
                                       Scala scala) {
  switch (formato) {
    case FormatoImmagine::Jpeg:
      return decodifica_jpeg(byte, scala);
    case FormatoImmagine::Png:
      return decodifica_png(byte);
    case FormatoImmagine::Gif:
      return decodifica_gif(byte);
    case FormatoImmagine::Bmp:
      return decodifica_bmp(byte);
    case FormatoImmagine::Tiff:
      return decodifica_tiff(byte);
    case FormatoImmagine::Webp:
      return decodifica_webp(byte);
  }
  return std::nullopt;
}

std::optional<Decodificata> decodifica_jpeg(std::string_view byte, Scala scala) {
  if (byte.size() > ULONG_MAX) return std::nullopt;
  std::unique_ptr<void, ChiudiTj> tj(tjInitDecompress());
  if (!tj) return std::nullopt;
  auto* dati = reinterpret_cast<const unsigned char*>(byte.data());
  int w = 0, h = 0, campionamento = 0, colori = 0;
  if (tjDecompressHeader3(tj.get(), dati, byte.size(), &w, &h, &campionamento, &colori) != 0) {
    return std::nullopt;
  }
  if (!misura_decodificabile(w, h)) return std::nullopt;
  Misura originale{w, h};
  tjscalingfactor f = scala == Scala::Riquadro ? scala_jpeg(originale) : tjscalingfactor{1, 1};
  Misura m{TJSCALED(w, f), TJSCALED(h, f)};
  Decodificata out{ImmagineRgb{m, buffer_rgb(m)}, originale};
  if (tjDecompress2(tj.get(), dati, byte.size(), out.immagine.pixel.data(), m.larghezza, 0,
                    m.altezza, TJPF_RGB, 0) != 0) {
    // A warning (a damaged but readable stream) still leaves a whole picture.
    if (tjGetErrorCode(tj.get()) != TJERR_WARNING) return std::nullopt;
  }
  return out;
}

std::optional<Decodificata> decodifica_bmp(std::string_view byte) {
  if (byte.size() > INT_MAX) return std::nullopt;
  auto* dati = reinterpret_cast<const stbi_uc*>(byte.data());
  int len = static_cast<int>(byte.size());
  int w = 0, h = 0, canali = 0;
  if (stbi_info_from_memory(dati, len, &w, &h, &canali) == 0) return std::nullopt;
  auto testa = intestazione_bmp(byte);
  if (!testa || !misura_decodificabile(testa->larghezza, testa->altezza) ||
      !bmp_contiene_le_righe(*testa, byte.size())) {
    return std::nullopt;
  }
  std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixel(
      stbi_load_from_memory(dati, len, &w, &h, &canali, 3), &stbi_image_free);
  if (!pixel || !misura_decodificabile(w, h)) return std::nullopt;
  Misura m{w, h};
  Decodificata out{ImmagineRgb{m, buffer_rgb(m)}, m};
  std::memcpy(out.immagine.pixel.data(), pixel.get(), out.immagine.pixel.size());
  return out;
}

std::optional<Decodificata> decodifica_webp(std::string_view byte) {
  auto* dati = reinterpret_cast<const uint8_t*>(byte.data());
  int w = 0, h = 0;
  if (WebPGetInfo(dati, byte.size(), &w, &h) == 0) return std::nullopt;
  if (!misura_decodificabile(w, h)) return std::nullopt;
  Misura m{w, h};
  Decodificata out{ImmagineRgb{m, buffer_rgb(m)}, m};
  if (WebPDecodeRGBInto(dati, byte.size(), out.immagine.pixel.data(), out.immagine.pixel.size(),
                        w * 3) == nullptr) {
    return std::nullopt;
  }
  return out;
}

}  // namespace velmasta::contenuto
