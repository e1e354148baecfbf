#pragma once

// Files the preview tests feed in, made with the encoders themselves, and a reader of the
// JPEG previews that come out.

#include <tiff.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmasta::prova {

// `w` x `h` pixels of `canali` 8-bit samples each, filled with one colour.
std::vector<std::uint8_t> pixel_pieni(int w, int h, std::vector<std::uint8_t> colore);

// 8-bit RGB, the top half red and the bottom half green: shows that rows keep their order and
// place.
std::vector<std::uint8_t> due_bande(int w, int h);

std::string png(int w, int h, int canali, const std::vector<std::uint8_t>& pixel);
std::string png_16bit(int w, int h);
// 8-bit RGB at zlib's highest compression level.
std::string png_al_massimo(int w, int h, const std::vector<std::uint8_t>& rgb);
std::string jpeg(int w, int h, const std::vector<std::uint8_t>& rgb);
std::string gif(int w, int h, bool interlacciata);
std::string bmp(int w, int h, const std::vector<std::uint8_t>& rgb);
// `canali` 3 is RGB, 4 is RGB and an extra sample of kind `alfa` (an EXTRASAMPLE_ value);
// `compressione` is a COMPRESSION_ value (deflate at its highest level).
std::string tiff(const std::filesystem::path& cartella, int w, int h,
                 const std::vector<std::uint8_t>& pixel, int canali = 3,
                 int compressione = COMPRESSION_LZW, int alfa = EXTRASAMPLE_UNASSALPHA);
// An 8-bit RGB TIFF whose header claims `w` x `h` pixels in one strip that holds `dati`.
std::string tiff_dichiarata(const std::filesystem::path& cartella, int w, int h, int compressione,
                            const std::string& dati);
std::string webp(int w, int h, const std::vector<std::uint8_t>& rgb);

// The same file with its header claiming `w` x `h` pixels; its data stay as they were.
std::string png_con_misura(std::string png, std::uint32_t w, std::uint32_t h);
std::string gif_con_misura(std::string gif, std::uint16_t w, std::uint16_t h);
// The same bytes with bit `bit` turned over (bit 0 is the lowest of the first byte).
std::string con_bit_girato(std::string byte, std::size_t bit);
// `n` bytes of noise, the same for the same seed.
std::string rumore(std::size_t n, unsigned seme);

struct FileDiProva {
  std::string nome;
  std::string estensione;
  std::string byte;
};

// Files whose header claims far more pixels than their data can give: a BMP of 1,062 bytes with
// one bit of its width turned over (75 megapixels), and a PNG, a GIF and an uncompressed TIFF
// that claim 10000 x 9999 pixels over a few kilobytes.
std::vector<FileDiProva> file_che_dichiarano_troppo(const std::filesystem::path& cartella);

// A ZIP archive holding the named parts.
void scrivi_zip(const std::filesystem::path& file,
                const std::vector<std::pair<std::string, std::string>>& parti);

// A well-formed PDF of one page `w` x `h` points whose content stream is `contenuto`
// (font /F1 is Helvetica); `dizionario_extra` goes into the trailer (and needs `oggetti_extra`).
std::string pdf(const std::string& contenuto, double w = 595, double h = 842,
                const std::vector<std::string>& oggetti_extra = {},
                const std::string& dizionario_extra = "");
// A well-formed PDF with no page at all.
std::string pdf_senza_pagine();

struct JpegLetto {
  int larghezza = 0;
  int altezza = 0;
  std::vector<std::uint8_t> rgb;
  // The colour at a pixel.
  std::vector<int> a(int x, int y) const;
};
std::optional<JpegLetto> leggi_jpeg(const std::string& byte);

}  // namespace velmasta::prova
