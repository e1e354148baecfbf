#include "contenuto/decodifica.hpp"

#include <stb/stb_image.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <climits>
#include <cstring>
#include <memory>

namespace velmasta::contenuto {

namespace {

struct ChiudiTj {
  void operator()(void* h) const { tjDestroy(h); }
};

std::vector<unsigned char> buffer_rgb(Misura m) {
  return std::vector<unsigned char>(static_cast<std::size_t>(m.larghezza) *
                                    static_cast<std::size_t>(m.altezza) * 3);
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
  if (!misura_decodificabile(w, h)) return std::nullopt;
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
