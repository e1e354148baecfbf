#include "contenuto/fixture.hpp"

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/encode.h>
#include <zip.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace velmasta::prova {

std::vector<std::uint8_t> pixel_pieni(int w, int h, std::vector<std::uint8_t> colore) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(w) * h * colore.size());
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), colore.begin(), colore.end());
  return out;
}

std::string png(int w, int h, int canali, const std::vector<std::uint8_t>& pixel) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = canali == 4 ? PNG_FORMAT_RGBA : canali == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_GRAY;
  png_alloc_size_t dimensione = 0;
  if (!png_image_write_to_memory(&img, nullptr, &dimensione, 0, pixel.data(), 0, nullptr)) {
    throw std::runtime_error("png");
  }
  std::string out(dimensione, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &dimensione, 0, pixel.data(), 0, nullptr)) {
    throw std::runtime_error("png");
  }
  out.resize(dimensione);
  return out;
}

std::string png_16bit(int w, int h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  std::vector<std::uint16_t> pixel(static_cast<std::size_t>(w) * h * 4, 65535);
  png_alloc_size_t dimensione = 0;
  png_image_write_to_memory(&img, nullptr, &dimensione, 0, pixel.data(), 0, nullptr);
  std::string out(dimensione, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &dimensione, 0, pixel.data(), 0, nullptr)) {
    throw std::runtime_error("png16");
  }
  out.resize(dimensione);
  return out;
}

std::string jpeg(int w, int h, const std::vector<std::uint8_t>& rgb) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long dimensione = 0;
  int r = tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &buf, &dimensione, TJSAMP_444, 95, 0);
  std::string out(reinterpret_cast<const char*>(buf), r == 0 ? dimensione : 0);
  tjFree(buf);
  tjDestroy(tj);
  if (r != 0) throw std::runtime_error("jpeg");
  return out;
}

namespace {

int scrivi_gif(GifFileType* gif, const GifByteType* dati, int n) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(dati), static_cast<std::size_t>(n));
  return n;
}

void scrivi_stb(void* contesto, void* dati, int n) {
  static_cast<std::string*>(contesto)->append(static_cast<const char*>(dati),
                                              static_cast<std::size_t>(n));
}

}  // namespace

std::string gif(int w, int h, bool interlacciata) {
  // Index 0 is red, 1 is green; the top half uses 0, the bottom half 1.
  std::string out;
  int errore = 0;
  GifFileType* g = EGifOpen(&out, scrivi_gif, &errore);
  GifColorType colori[2] = {{255, 0, 0}, {0, 255, 0}};
  ColorMapObject* mappa = GifMakeMapObject(2, colori);
  EGifPutScreenDesc(g, w, h, 1, 0, mappa);
  EGifPutImageDesc(g, 0, 0, w, h, interlacciata, nullptr);
  std::vector<GifPixelType> riga(static_cast<std::size_t>(w));
  const int inizio[] = {0, 4, 2, 1};
  const int passo[] = {8, 8, 4, 2};
  std::vector<int> ordine;
  if (interlacciata) {
    for (int p = 0; p < 4; ++p)
      for (int y = inizio[p]; y < h; y += passo[p]) ordine.push_back(y);
  } else {
    for (int y = 0; y < h; ++y) ordine.push_back(y);
  }
  for (int y : ordine) {
    std::fill(riga.begin(), riga.end(), y < h / 2 ? 0 : 1);
    EGifPutLine(g, riga.data(), w);
  }
  EGifCloseFile(g, &errore);
  GifFreeMapObject(mappa);
  return out;
}

std::string bmp(int w, int h, const std::vector<std::uint8_t>& rgb) {
  std::string out;
  stbi_write_bmp_to_func(scrivi_stb, &out, w, h, 3, rgb.data());
  return out;
}

std::string tiff(const std::filesystem::path& cartella, int w, int h,
                 const std::vector<std::uint8_t>& rgb) {
  auto file = cartella / "scratch.tif";
  TIFF* t = TIFFOpen(file.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
  for (int y = 0; y < h; ++y) {
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(rgb.data()) + std::size_t(y) * w * 3,
                      static_cast<uint32_t>(y), 0);
  }
  TIFFClose(t);
  std::ifstream in(file, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return out;
}

std::string webp(int w, int h, const std::vector<std::uint8_t>& rgb) {
  uint8_t* buf = nullptr;
  size_t n = WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &buf);
  std::string out(reinterpret_cast<const char*>(buf), n);
  WebPFree(buf);
  if (n == 0) throw std::runtime_error("webp");
  return out;
}

void scrivi_zip(const std::filesystem::path& file,
                const std::vector<std::pair<std::string, std::string>>& parti) {
  int errore = 0;
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errore);
  if (z == nullptr) throw std::runtime_error("zip");
  for (const auto& [nome, contenuto] : parti) {
    // The archive copies the bytes when it is closed, so they must stay alive until then:
    // the source owns a copy.
    void* copia = std::malloc(contenuto.size() + 1);
    std::memcpy(copia, contenuto.data(), contenuto.size());
    zip_source_t* s = zip_source_buffer(z, copia, contenuto.size(), 1);
    zip_file_add(z, nome.c_str(), s, ZIP_FL_OVERWRITE);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
}

namespace {

std::string pdf_da_oggetti(const std::vector<std::string>& oggetti, const std::string& extra) {
  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> posizioni;
  for (std::size_t i = 0; i < oggetti.size(); ++i) {
    posizioni.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + oggetti[i] + "\nendobj\n";
  }
  std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(oggetti.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t p : posizioni) {
    char riga[32];
    std::snprintf(riga, sizeof riga, "%010zu 00000 n \n", p);
    out += riga;
  }
  out += "trailer\n<< /Size " + std::to_string(oggetti.size() + 1) + " /Root 1 0 R " + extra +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

}  // namespace

std::string pdf(const std::string& contenuto, double w, double h,
                const std::vector<std::string>& oggetti_extra,
                const std::string& dizionario_extra) {
  std::ostringstream pagina;
  pagina << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << w << " " << h
         << "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>";
  std::vector<std::string> oggetti = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      pagina.str(),
      "<< /Length " + std::to_string(contenuto.size()) + " >>\nstream\n" + contenuto +
          "\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  oggetti.insert(oggetti.end(), oggetti_extra.begin(), oggetti_extra.end());
  return pdf_da_oggetti(oggetti, dizionario_extra);
}

std::string pdf_senza_pagine() {
  return pdf_da_oggetti(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, "");
}

std::vector<int> JpegLetto::a(int x, int y) const {
  std::size_t i = (static_cast<std::size_t>(y) * larghezza + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<JpegLetto> leggi_jpeg(const std::string& byte) {
  tjhandle tj = tjInitDecompress();
  JpegLetto out;
  int campionamento = 0, colori = 0;
  auto* dati = reinterpret_cast<const unsigned char*>(byte.data());
  bool ok = tjDecompressHeader3(tj, dati, byte.size(), &out.larghezza, &out.altezza, &campionamento,
                                &colori) == 0;
  if (ok) {
    out.rgb.resize(static_cast<std::size_t>(out.larghezza) * out.altezza * 3);
    ok = tjDecompress2(tj, dati, byte.size(), out.rgb.data(), out.larghezza, 0, out.altezza,
                       TJPF_RGB, 0) == 0;
  }
  tjDestroy(tj);
  if (!ok) return std::nullopt;
  return out;
}

}  // namespace velmasta::prova
