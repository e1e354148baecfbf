#pragma once

// Pictures in memory, their fitting into the preview box and their JPEG encoding.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmasta::contenuto {

struct Misura {
  int larghezza = 0;
  int altezza = 0;
  bool operator==(const Misura&) const = default;
};

// 8-bit RGB samples, rows packed without padding.
struct ImmagineRgb {
  Misura misura;
  std::vector<unsigned char> pixel;
};

// Side of the box a picture preview fits in.
inline constexpr int LATO_RIQUADRO = 1024;

// Pictures above this many pixels are refused before anything is allocated for them.
inline constexpr std::uint64_t LIMITE_PIXEL = 100'000'000;

// True when a picture of this size may be decoded: both sides at least 1, at most
// LIMITE_PIXEL pixels.
bool misura_decodificabile(std::uint64_t larghezza, std::uint64_t altezza);

// The size of a picture scaled, proportions kept, to fit LATO_RIQUADRO square: smaller
// pictures grow, larger ones shrink; each side at least 1.
Misura misura_adattata(Misura originale);

// Scales the picture to exactly `nuova` (the same filter for every format).
std::optional<ImmagineRgb> ridimensiona(const ImmagineRgb& immagine, Misura nuova);

// The picture as a JPEG file at quality 80.
std::optional<std::string> codifica_jpeg(const ImmagineRgb& immagine);

}  // namespace velmasta::contenuto
