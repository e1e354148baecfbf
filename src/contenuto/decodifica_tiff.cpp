// TIFF through libtiff, read from memory with its RGBA interface (which covers every
// photometric interpretation and sample layout libtiff knows).

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "contenuto/decodifica.hpp"
#include "contenuto/silenzio.hpp"

namespace velmasta::contenuto {

namespace {

struct SorgenteTiff {
  const unsigned char* dati;
  toff_t dimensione;
  toff_t posizione;
};

tmsize_t leggi_tiff(thandle_t h, void* dest, tmsize_t n) {
  auto* s = static_cast<SorgenteTiff*>(h);
  if (n < 0 || s->posizione > s->dimensione) return 0;
  toff_t k = std::min<toff_t>(static_cast<toff_t>(n), s->dimensione - s->posizione);
  std::memcpy(dest, s->dati + s->posizione, k);
  s->posizione += k;
  return static_cast<tmsize_t>(k);
}

tmsize_t scrivi_tiff(thandle_t, void*, tmsize_t) { return 0; }

toff_t cerca_tiff(thandle_t h, toff_t offset, int da_dove) {
  auto* s = static_cast<SorgenteTiff*>(h);
  toff_t base = da_dove == SEEK_CUR ? s->posizione : da_dove == SEEK_END ? s->dimensione : 0;
  s->posizione = base + offset;
  return s->posizione;
}

int chiudi_tiff(thandle_t) { return 0; }
toff_t dimensione_tiff(thandle_t h) { return static_cast<SorgenteTiff*>(h)->dimensione; }
int mappa_tiff(thandle_t, void**, toff_t*) { return 0; }
void smappa_tiff(thandle_t, void*, toff_t) {}

}  // namespace

std::optional<Decodificata> decodifica_tiff(std::string_view byte) {
  silenzia_librerie();
  SorgenteTiff sorgente{reinterpret_cast<const unsigned char*>(byte.data()), byte.size(), 0};
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tif(
      TIFFClientOpen("anteprima", "rm", &sorgente, leggi_tiff, scrivi_tiff, cerca_tiff, chiudi_tiff,
                     dimensione_tiff, mappa_tiff, smappa_tiff),
      &TIFFClose);
  if (!tif) return std::nullopt;
  uint32_t w = 0, h = 0;
  if (TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) != 1 ||
      TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) != 1 || !misura_decodificabile(w, h)) {
    return std::nullopt;
  }
  std::vector<uint32_t> rgba(static_cast<std::size_t>(w) * h);
  if (TIFFReadRGBAImageOriented(tif.get(), w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) != 1) {
    return std::nullopt;
  }
  Misura m{static_cast<int>(w), static_cast<int>(h)};
  Decodificata out{ImmagineRgb{m, std::vector<unsigned char>(rgba.size() * 3)}, m};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out.immagine.pixel[i * 3] = static_cast<unsigned char>(TIFFGetR(rgba[i]));
    out.immagine.pixel[i * 3 + 1] = static_cast<unsigned char>(TIFFGetG(rgba[i]));
    out.immagine.pixel[i * 3 + 2] = static_cast<unsigned char>(TIFFGetB(rgba[i]));
  }
  return out;
}

}  // namespace velmasta::contenuto
