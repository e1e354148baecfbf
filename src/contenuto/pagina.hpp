#pragma once

// The size of the picture of a PDF page: 1024 pixels wide, the height following the page.

#include <optional>

#include "contenuto/immagine.hpp"

namespace velmasta::contenuto {

inline constexpr float LARGHEZZA_PAGINA = 1024.0f;

// Taller bitmaps are never asked for: a page that narrow is no useful picture, and its
// bitmap would take hundreds of megabytes.
inline constexpr int LIMITE_ALTEZZA_PAGINA = 65500;

// From the page's size in points, in single precision: the scale is 1024 / width and each
// side is rounded (halves away from zero) and saturated to a 32-bit integer. Nothing when a
// side comes out below 1 or the height above LIMITE_ALTEZZA_PAGINA.
std::optional<Misura> misura_pagina(float larghezza_pt, float altezza_pt);

}  // namespace velmasta::contenuto
