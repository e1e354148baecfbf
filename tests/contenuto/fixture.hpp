#pragma once

// Files the preview tests feed in, made with the encoders themselves, and a reader of the
// JPEG previews that come out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmasta::prova {

// `w` x `h` pixels of `canali` 8-bit samples each, filled with one colour.
std::vector<std::uint8_t> pixel_pieni(int w, int h, std::vector<std::uint8_t> colore);

std::string png(int w, int h, int canali, const std::vector<std::uint8_t>& pixel);
std::string png_16bit(int w, int h);
std::string jpeg(int w, int h, const std::vector<std::uint8_t>& rgb);
std::string gif(int w, int h, bool interlacciata);
std::string bmp(int w, int h, const std::vector<std::uint8_t>& rgb);
std::string tiff(const std::filesystem::path& cartella, int w, int h,
                 const std::vector<std::uint8_t>& rgb);
std::string webp(int w, int h, const std::vector<std::uint8_t>& rgb);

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
