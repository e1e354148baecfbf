#pragma once

// Decoding picture files into 8-bit RGB, each format by its own decoder. Alpha is dropped
// (never blended), grey is repeated into the three channels, 16-bit samples become 8-bit.
// Pictures above LIMITE_PIXEL are refused from their header, before any allocation, and so are
// pictures whose header claims more samples than the file's data can give in their coding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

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

// The codings whose greatest expansion is known. Codings without a useful bound (JPEG, fax,
// run-length with deltas) have none here and are bounded by LIMITE_PIXEL alone.
enum class Codifica { Nessuna, Deflate, Lzw, PackBits };

// True when `presenti` bytes of data in this coding can give `voluti` bytes of samples (for
// GIF, pixel indices).
bool dati_bastano(std::uint64_t voluti, std::uint64_t presenti, Codifica codifica);

// A zeroed buffer for the whole picture in 8-bit RGB, counted by annota_buffer_pixel.
std::vector<unsigned char> buffer_rgb(Misura m);

// Every buffer that holds a whole picture is counted here before it is made, so that the tests
// can tell how large a buffer a file made the decoders ask for (per thread).
void annota_buffer_pixel(std::size_t byte);
// The largest buffer counted on this thread since the last reset, in bytes.
std::size_t buffer_pixel_massimo();
void azzera_buffer_pixel_massimo();

// One decoder per format.
std::optional<Decodificata> decodifica_jpeg(std::string_view byte, Scala scala);
std::optional<Decodificata> decodifica_png(std::string_view byte);
std::optional<Decodificata> decodifica_gif(std::string_view byte);
std::optional<Decodificata> decodifica_bmp(std::string_view byte);
std::optional<Decodificata> decodifica_tiff(std::string_view byte);
std::optional<Decodificata> decodifica_webp(std::string_view byte);

}  // namespace velmasta::contenuto
