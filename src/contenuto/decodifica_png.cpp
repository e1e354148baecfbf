// PNG through libpng. libpng reports errors by a long jump back into the caller, so the
// jumping part owns no C++ object: everything it fills lives in the caller's frame.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>

#include "contenuto/decodifica.hpp"

namespace velmasta::contenuto {

namespace {

struct SorgentePng {
  const unsigned char* dati;
  std::size_t dimensione;
  std::size_t posizione;
  std::uint64_t compressi;  // bytes of the IDAT chunks' data that the file holds
};

// The bytes of image data (IDAT chunks) after the signature, as far as the file goes.
std::uint64_t byte_idat(const unsigned char* dati, std::size_t dimensione) {
  std::uint64_t totale = 0;
  std::size_t p = 8;
  while (dimensione - p >= 8) {
    const std::size_t lunghezza = std::size_t{dati[p]} << 24 | std::size_t{dati[p + 1]} << 16 |
                                  std::size_t{dati[p + 2]} << 8 | dati[p + 3];
    const bool idat = std::memcmp(dati + p + 4, "IDAT", 4) == 0;
    const bool fine = std::memcmp(dati + p + 4, "IEND", 4) == 0;
    p += 8;
    const std::size_t k = std::min(lunghezza, dimensione - p);
    if (idat) totale += k;
    p += k;
    if (fine || dimensione - p < 4) break;
    p += 4;  // the chunk's CRC
  }
  return totale;
}

void leggi_png(png_structp png, png_bytep dest, png_size_t n) {
  auto* s = static_cast<SorgentePng*>(png_get_io_ptr(png));
  if (n > s->dimensione - s->posizione) png_error(png, "dati finiti");
  std::memcpy(dest, s->dati + s->posizione, n);
  s->posizione += n;
}

[[noreturn]] void errore_png(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void avviso_png(png_structp, png_const_charp) {}

// Reads the header, sets the transforms to 8-bit RGB and reads every row into `out`.
bool leggi_righe(png_structp png, png_infop info, SorgentePng* sorgente, Decodificata& out,
                 std::vector<png_bytep>& righe) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, sorgente, leggi_png);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  if (!misura_decodificabile(w, h)) return false;
  // The samples as stored, without each row's filter byte: less than the data must give.
  const std::uint64_t bit =
      std::uint64_t{png_get_bit_depth(png, info)} * png_get_channels(png, info);
  if (!dati_bastano(std::uint64_t{w} * h * bit / 8, sorgente->compressi, Codifica::Deflate)) {
    return false;
  }
  png_set_scale_16(png);
  png_set_palette_to_rgb(png);
  png_set_expand_gray_1_2_4_to_8(png);
  png_set_gray_to_rgb(png);
  png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_channels(png, info) != 3 || png_get_bit_depth(png, info) != 8 ||
      png_get_rowbytes(png, info) != static_cast<png_size_t>(w) * 3) {
    return false;
  }
  Misura m{static_cast<int>(w), static_cast<int>(h)};
  out.originale = m;
  out.immagine.misura = m;
  out.immagine.pixel = buffer_rgb(m);
  righe.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) righe[y] = out.immagine.pixel.data() + std::size_t{y} * w * 3;
  png_read_image(png, righe.data());
  return true;
}

}  // namespace

std::optional<Decodificata> decodifica_png(std::string_view byte) {
  auto* dati = reinterpret_cast<const unsigned char*>(byte.data());
  if (byte.size() < 8 || png_sig_cmp(dati, 0, 8) != 0) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, errore_png, avviso_png);
  if (png == nullptr) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return std::nullopt;
  }
  SorgentePng sorgente{dati, byte.size(), 0, byte_idat(dati, byte.size())};
  Decodificata out;
  std::vector<png_bytep> righe;
  bool ok = false;
  try {
    ok = leggi_righe(png, info, &sorgente, out, righe);
  } catch (...) {
    ok = false;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace velmasta::contenuto
