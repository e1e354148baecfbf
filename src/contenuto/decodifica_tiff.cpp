// TIFF through libtiff, read from memory with its RGBA interface (which covers every
// photometric interpretation and sample layout libtiff knows).

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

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

// The coding of the samples, when its greatest expansion is known.
std::optional<Codifica> codifica_tiff(TIFF* tif) {
  uint16_t compressione = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compressione);
  switch (compressione) {
    case COMPRESSION_NONE:
      return Codifica::Nessuna;
    case COMPRESSION_LZW:
      return Codifica::Lzw;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return Codifica::Deflate;
    case COMPRESSION_PACKBITS:
      return Codifica::PackBits;
    default:
      return std::nullopt;
  }
}

// Whether the strips (or tiles) in the file can give the `h` rows the header claims. A strip
// gives at most what the file holds from its offset on (libtiff replaces the count of a single
// uncompressed strip that is too small by the strip's whole size), and strips that overlap give
// nothing more than the file holds.
bool tiff_contiene_le_righe(TIFF* tif, uint32_t h, toff_t dimensione) {
  const auto codifica = codifica_tiff(tif);
  if (!codifica) return true;
  uint16_t piani = PLANARCONFIG_CONTIG, campioni = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &piani);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &campioni);
  const uint64_t riga = TIFFScanlineSize64(tif);  // of one plane when the planes are separate
  if (riga == 0) return false;
  const uint64_t voluti = riga * h * (piani == PLANARCONFIG_SEPARATE ? campioni : 1);
  const uint32_t n = TIFFIsTiled(tif) != 0 ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  uint64_t presenti = 0;
  for (uint32_t i = 0; i < n && presenti < dimensione; ++i) {
    const uint64_t inizio = TIFFGetStrileOffset(tif, i);
    if (inizio < dimensione) {
      presenti += std::min(TIFFGetStrileByteCount(tif, i), dimensione - inizio);
    }
  }
  return dati_bastano(voluti, std::min(presenti, dimensione), *codifica);
}

// The RGBA reader multiplies unassociated alpha into the colour. Marked associated, the samples
// are packed as they are stored, and the alpha is dropped below as in every other format.
void alfa_come_associata(TIFF* tif) {
  uint16_t n = 0;
  uint16_t* tipi = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &n, &tipi) != 1 || n == 0 ||
      tipi[0] != EXTRASAMPLE_UNASSALPHA) {
    return;
  }
  std::vector<uint16_t> associati(tipi, tipi + n);
  associati[0] = EXTRASAMPLE_ASSOCALPHA;
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, n, associati.data());
}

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
      TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) != 1 || !misura_decodificabile(w, h) ||
      !tiff_contiene_le_righe(tif.get(), h, sorgente.dimensione)) {
    return std::nullopt;
  }
  alfa_come_associata(tif.get());
  annota_buffer_pixel(static_cast<std::size_t>(w) * h * sizeof(uint32_t));
  std::vector<uint32_t> rgba(static_cast<std::size_t>(w) * h);
  if (TIFFReadRGBAImageOriented(tif.get(), w, h, rgba.data(), ORIENTATION_TOPLEFT, 0) != 1) {
    return std::nullopt;
  }
  Misura m{static_cast<int>(w), static_cast<int>(h)};
  Decodificata out{ImmagineRgb{m, buffer_rgb(m)}, m};
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out.immagine.pixel[i * 3] = static_cast<unsigned char>(TIFFGetR(rgba[i]));
    out.immagine.pixel[i * 3 + 1] = static_cast<unsigned char>(TIFFGetG(rgba[i]));
    out.immagine.pixel[i * 3 + 2] = static_cast<unsigned char>(TIFFGetB(rgba[i]));
  }
  return out;
}

}  // namespace velmasta::contenuto
