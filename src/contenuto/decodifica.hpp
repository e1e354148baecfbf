#pragma once

// Decoding picture files into 8-bit RGB, each format by its own decoder. Alpha is dropped
// (never blended), grey is repeated into the three channels, 16-bit samples become 8-bit.
// Pictures above LIMITE_PIXEL are refused from their header, before any allocation.

#include <optional>
#include <string_view>

#include "contenuto/immagine.hpp"

namespace velmasta::contenuto {

enum class FormatoImmagine { Jpeg, Png, Gif, Bmp, Tiff, Webp };

// The format that a lower-case extension names.
std::optional<FormatoImmagine> formato_immagine(std::string_view estensione);

enum class Scala {
  Intera,    // every pixel of the picture
  Riquadro,  // a JPEG may come out reduced, never below the size that fits the preview box
};

struct Decodificata {
  ImmagineRgb immagine;
  Misura originale;  // the picture's own size, which `immagine` has unless it came out reduced
};

std::optional<Decodificata> decodifica(std::string_view byte, FormatoImmagine formato, Scala scala);

// One decoder per format.
std::optional<Decodificata> decodifica_jpeg(std::string_view byte, Scala scala);
std::optional<Decodificata> decodifica_png(std::string_view byte);
std::optional<Decodificata> decodifica_gif(std::string_view byte);
std::optional<Decodificata> decodifica_bmp(std::string_view byte);
std::optional<Decodificata> decodifica_tiff(std::string_view byte);
std::optional<Decodificata> decodifica_webp(std::string_view byte);

}  // namespace velmasta::contenuto
