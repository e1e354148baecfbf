/*
 * Supports previews with four steps: a size check that gates decoding, box fitting that picks the
 * target size, RGB scaling to that size, and JPEG encoding with 4:2:0 subsampling.
 */
#include "contenuto/immagine.hpp"

#include <stb/stb_image_resize.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace velmasta::contenuto {

namespace {

constexpr int QUALITA_JPEG = 80;

struct ChiudiTj {
  void operator()(void* h) const { tjDestroy(h); }
};

}  // namespace

bool misura_decodificabile(std::uint64_t larghezza, std::uint64_t altezza) {
  if (larghezza == 0 || altezza == 0) return false;
  // Dividing instead of multiplying cannot overflow; 20000 x 5000 passes, since 100000000 / 5000 =
  // 20000.
  return larghezza <= LIMITE_PIXEL / altezza;
}

Misura misura_adattata(Misura originale) {
  double w = originale.larghezza;
  double h = originale.altezza;
  // The smaller ratio makes both sides fit: 4000 x 2000 gives 0.256, so 1024 x 512.
  double fattore = std::min(LATO_RIQUADRO / w, LATO_RIQUADRO / h);
  // A 5000 x 1 strip rounds its short side to 0, so it is kept at 1.
  auto lato = [&](double x) { return std::max(1, static_cast<int>(std::round(x * fattore))); };
  return {lato(w), lato(h)};
}

std::optional<ImmagineRgb> ridimensiona(const ImmagineRgb& immagine, Misura nuova) {
  // An equal size returns a copy without resampling.
  if (immagine.misura == nuova) return immagine;
  ImmagineRgb out{nuova, std::vector<unsigned char>(static_cast<std::size_t>(nuova.larghezza) *
                                                    static_cast<std::size_t>(nuova.altezza) * 3)};
  int ok =
      stbir_resize_uint8(immagine.pixel.data(), immagine.misura.larghezza, immagine.misura.altezza,
                         0, out.pixel.data(), nuova.larghezza, nuova.altezza, 0, 3);
  if (ok == 0) return std::nullopt;
  return out;
}

std::optional<std::string> codifica_jpeg(const ImmagineRgb& immagine) {
  std::unique_ptr<void, ChiudiTj> tj(tjInitCompress());
  if (!tj) return std::nullopt;
  unsigned char* buf = nullptr;
  unsigned long dimensione = 0;
  int r = tjCompress2(tj.get(), immagine.pixel.data(), immagine.misura.larghezza, 0,
                      immagine.misura.altezza, TJPF_RGB, &buf, &dimensione, TJSAMP_420,
                      QUALITA_JPEG, 0);
  std::optional<std::string> out;
  // The string takes its own copy, so buf is freed whatever the result.
  if (r == 0 && buf != nullptr) out.emplace(reinterpret_cast<const char*>(buf), dimensione);
  tjFree(buf);
  return out;
}

}  // namespace velmasta::contenuto
