// GIF through giflib: the first image of the file, each index replaced by its colour (the
// transparent index keeps the colour of its palette entry).

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "contenuto/decodifica.hpp"

namespace velmasta::contenuto {

namespace {

struct SorgenteGif {
  const unsigned char* dati;
  std::size_t dimensione;
  std::size_t posizione;
};

int leggi_gif(GifFileType* gif, GifByteType* dest, int n) {
  auto* s = static_cast<SorgenteGif*>(gif->UserData);
  std::size_t resto = s->dimensione - s->posizione;
  std::size_t k = n < 0 ? 0 : std::min(resto, static_cast<std::size_t>(n));
  std::memcpy(dest, s->dati + s->posizione, k);
  s->posizione += k;
  return static_cast<int>(k);
}

// The bytes of LZW data in the sub-blocks from the reading position on (giflib has read the
// image descriptor, its colour table and the code size that precede them), up to the block
// terminator or the end of the file.
std::uint64_t byte_lzw(const SorgenteGif& s) {
  std::uint64_t totale = 0;
  std::size_t p = s.posizione;
  while (p < s.dimensione && s.dati[p] != 0) {
    const std::size_t k = std::min<std::size_t>(s.dati[p], s.dimensione - p - 1);
    totale += k;
    p += 1 + k;
  }
  return totale;
}

struct ChiudiGif {
  void operator()(GifFileType* g) const {
    int errore = 0;
    DGifCloseFile(g, &errore);
  }
};

bool salta_estensione(GifFileType* gif) {
  int codice = 0;
  GifByteType* blocco = nullptr;
  if (DGifGetExtension(gif, &codice, &blocco) != GIF_OK) return false;
  while (blocco != nullptr) {
    if (DGifGetExtensionNext(gif, &blocco) != GIF_OK) return false;
  }
  return true;
}

// The rows of the current image in file order: interlaced images come in four passes.
std::vector<int> ordine_righe(int altezza, bool interlacciata) {
  std::vector<int> ordine;
  ordine.reserve(static_cast<std::size_t>(altezza));
  if (!interlacciata) {
    for (int y = 0; y < altezza; ++y) ordine.push_back(y);
    return ordine;
  }
  const int inizio[] = {0, 4, 2, 1};
  const int passo[] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p) {
    for (int y = inizio[p]; y < altezza; y += passo[p]) ordine.push_back(y);
  }
  return ordine;
}

std::optional<Decodificata> leggi_immagine(GifFileType* gif) {
  if (DGifGetImageDesc(gif) != GIF_OK) return std::nullopt;
  const GifImageDesc& desc = gif->Image;
  if (desc.Width <= 0 || desc.Height <= 0) return std::nullopt;
  if (!misura_decodificabile(desc.Width, desc.Height)) return std::nullopt;
  const std::uint64_t pixel = static_cast<std::uint64_t>(desc.Width) * desc.Height;
  if (!dati_bastano(pixel, byte_lzw(*static_cast<SorgenteGif*>(gif->UserData)), Codifica::Lzw)) {
    return std::nullopt;
  }
  const ColorMapObject* mappa = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (mappa == nullptr || mappa->Colors == nullptr) return std::nullopt;
  Misura m{desc.Width, desc.Height};
  Decodificata out{ImmagineRgb{m, buffer_rgb(m)}, m};
  std::vector<GifPixelType> riga(static_cast<std::size_t>(m.larghezza));
  for (int y : ordine_righe(m.altezza, desc.Interlace)) {
    if (DGifGetLine(gif, riga.data(), m.larghezza) != GIF_OK) return std::nullopt;
    unsigned char* dest = out.immagine.pixel.data() + static_cast<std::size_t>(y) * m.larghezza * 3;
    for (int x = 0; x < m.larghezza; ++x) {
      int i = riga[static_cast<std::size_t>(x)];
      GifColorType c = i < mappa->ColorCount ? mappa->Colors[i] : GifColorType{0, 0, 0};
      dest[x * 3] = c.Red;
      dest[x * 3 + 1] = c.Green;
      dest[x * 3 + 2] = c.Blue;
    }
  }
  return out;
}

}  // namespace

std::optional<Decodificata> decodifica_gif(std::string_view byte) {
  SorgenteGif sorgente{reinterpret_cast<const unsigned char*>(byte.data()), byte.size(), 0};
  int errore = 0;
  std::unique_ptr<GifFileType, ChiudiGif> gif(DGifOpen(&sorgente, leggi_gif, &errore));
  if (!gif) return std::nullopt;
  for (;;) {
    GifRecordType tipo = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &tipo) != GIF_OK) return std::nullopt;
    switch (tipo) {
      case IMAGE_DESC_RECORD_TYPE:
        return leggi_immagine(gif.get());
      case EXTENSION_RECORD_TYPE:
        if (!salta_estensione(gif.get())) return std::nullopt;
        break;
      default:
        return std::nullopt;
    }
  }
}

}  // namespace velmasta::contenuto
