#include "contenuto/pagina.hpp"

#include <cmath>
#include <cstdint>
#include <limits>

namespace velmasta::contenuto {

namespace {

// Rounded and saturated as a float-to-int conversion that never overflows: not a number
// gives 0.
std::int32_t intero_saturato(float x) {
  if (std::isnan(x)) return 0;
  float r = std::round(x);
  if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

std::optional<Misura> misura_pagina(float larghezza_pt, float altezza_pt) {
  float scala = LARGHEZZA_PAGINA / larghezza_pt;
  std::int32_t w = intero_saturato(larghezza_pt * scala);
  std::int32_t h = intero_saturato(altezza_pt * scala);
  if (w < 1 || h < 1 || h > LIMITE_ALTEZZA_PAGINA) return std::nullopt;
  return Misura{w, h};
}

}  // namespace velmasta::contenuto
