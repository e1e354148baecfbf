/*
 * Builds image, archive and PDF files in memory with the real encoders, and decodes JPEG output
 * back to pixels for checks. Pixel helpers make flat or two-band buffers; encoders take them and
 * return the file bytes as a std::string. A second group edits finished files so their header
 * claims a size the data cannot back, rewriting header fields in place and repairing the PNG
 * checksum. The TIFF builders need a directory: libtiff writes a scratch file there, which is read
 * back and removed.
 */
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
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velmasta::prova {

// Repeats colore w*h times, so the number of samples per pixel is colore.size().
std::vector<std::uint8_t> pixel_pieni(int w, int h, std::vector<std::uint8_t> colore) {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(w) * h * colore.size());
  for (int i = 0; i < w * h; ++i) out.insert(out.end(), colore.begin(), colore.end());
  return out;
}

// The split is at h/2 rounded down: for h = 5, rows 0 and 1 are red and rows 2 to 4 green.
std::vector<std::uint8_t> due_bande(int w, int h) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (y < h / 2) {
        rgb.insert(rgb.end(), {255, 0, 0});
      } else {
        rgb.insert(rgb.end(), {0, 255, 0});
      }
    }
  }
  return rgb;
}

// libpng's simplified API is called twice: with a null buffer it only reports the size needed,
// then it writes into a buffer of that size. Any canali other than 3 or 4 is taken as grey, and a
// row stride of 0 lets libpng derive it.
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
  // Trims to the size the writing call reports.
  out.resize(dimensione);
  return out;
}

std::string png_16bit(int w, int h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
  // Every 16-bit sample at its maximum: opaque white.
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

namespace {

// libpng write callback: appends to the std::string registered as the I/O pointer.
void scrivi_png(png_structp png, png_bytep dati, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(dati), n);
}

// Big-endian write at offset i: 10000 becomes bytes 00 00 27 10.
void scrivi_be32(std::string& s, std::size_t i, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) s[i + k] = static_cast<char>((v >> (24 - 8 * k)) & 0xFF);
}

// Little-endian, the byte order of GIF header fields.
void scrivi_le16(std::string& s, std::size_t i, std::uint16_t v) {
  s[i] = static_cast<char>(v & 0xFF);
  s[i + 1] = static_cast<char>(v >> 8);
}

std::string leggi_e_togli(const std::filesystem::path& file) {
  std::string out;
  {
    std::ifstream in(file, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(file);
  return out;
}

// Shared header for both TIFF builders: 8-bit contiguous RGB samples, with rows per strip deciding
// how rows group into strips.
void campi_tiff(TIFF* t, int w, int h, int canali, int compressione, int righe_per_striscia) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(w));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(h));
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, canali);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compressione);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(righe_per_striscia));
}

}  // namespace

std::string png_al_massimo(int w, int h, const std::vector<std::uint8_t>& rgb) {
  std::string out;
  // The low-level libpng API lets the compression level be set. Its errors longjmp back to the
  // setjmp below, which frees the structs and throws instead.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("png al massimo");
  }
  png_set_write_fn(png, &out, scrivi_png, nullptr);
  png_set_compression_level(png, Z_BEST_COMPRESSION);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    // Each row is 3*w contiguous bytes.
    png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * w * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// IHDR's length sits at 8 and its type at 12, with width at 16 and height at 20. Its CRC covers
// the type and 13 data bytes (17 bytes from 12) and follows them at 29.
std::string png_con_misura(std::string png, std::uint32_t w, std::uint32_t h) {
  scrivi_be32(png, 16, w);  // IHDR width, then height, then the chunk's CRC
  scrivi_be32(png, 20, h);
  scrivi_be32(
      png, 29,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17)));
  return png;
}

std::string gif_con_misura(std::string gif, std::uint16_t w, std::uint16_t h) {
  scrivi_le16(gif, 6, w);  // the logical screen
  scrivi_le16(gif, 8, h);
  const auto flag = static_cast<std::uint8_t>(gif[10]);
  // Byte 10 holds the screen flags: if the top bit is set, a global colour table of 2^(n+1)
  // three-byte entries follows the 13-byte header, n being the low three bits. For the two-colour
  // palette gif() writes, n is 0, so the table is 3 << 1 = 6 bytes and the image descriptor starts
  // at 19.
  const std::size_t tavola = (flag & 0x80) != 0 ? 3u << ((flag & 7) + 1) : 0;
  const std::size_t descrittore = 13 + tavola;  // the first image, right after the table
  // Stops if anything, such as an extension block, sits between the table and the image; width and
  // height then lie at +5 and +7 in the descriptor.
  if (gif.at(descrittore) != ',') throw std::runtime_error("gif senza immagine dopo la tavola");
  scrivi_le16(gif, descrittore + 5, w);
  scrivi_le16(gif, descrittore + 7, h);
  return gif;
}

std::string con_bit_girato(std::string byte, std::size_t bit) {
  // bit/8 picks the byte and bit%8 the bit within it; at() throws if the bit lies past the end.
  byte.at(bit / 8) = static_cast<char>(byte[bit / 8] ^ (1 << (bit % 8)));
  return byte;
}

std::string rumore(std::size_t n, unsigned seme) {
  // A fixed seed gives the same bytes each run; each 32-bit output is cut to its low 8 bits.
  std::mt19937 gen(seme);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::string jpeg(int w, int h, const std::vector<std::uint8_t>& rgb) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long dimensione = 0;
  // 4:4:4 sampling at quality 95 keeps colours close to the input, so tests can check pixel
  // values; pitch 0 means rows of 3*w bytes. The buffer is freed before any failure is thrown.
  int r = tjCompress2(tj, rgb.data(), w, 0, h, TJPF_RGB, &buf, &dimensione, TJSAMP_444, 95, 0);
  std::string out(reinterpret_cast<const char*>(buf), r == 0 ? dimensione : 0);
  tjFree(buf);
  tjDestroy(tj);
  if (r != 0) throw std::runtime_error("jpeg");
  return out;
}

namespace {

// giflib write callback; returning n reports every byte as written.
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
  // Writes through the callback into out; the screen gets colour resolution 1 and background index
  // 0.
  GifFileType* g = EGifOpen(&out, scrivi_gif, &errore);
  GifColorType colori[2] = {{255, 0, 0}, {0, 255, 0}};
  ColorMapObject* mappa = GifMakeMapObject(2, colori);
  EGifPutScreenDesc(g, w, h, 1, 0, mappa);
  EGifPutImageDesc(g, 0, 0, w, h, interlacciata, nullptr);
  std::vector<GifPixelType> riga(static_cast<std::size_t>(w));
  // GIF interlacing writes rows in four passes: every 8th from 0, every 8th from 4, every 4th from
  // 2, every 2nd from 1. For h = 8 the order is 0, 4, 2, 6, 1, 3, 5, 7.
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
    // The colour follows the row's real y, not its place in the write order, so a correct
    // deinterlacing decoder sees the same two bands.
    std::fill(riga.begin(), riga.end(), y < h / 2 ? 0 : 1);
    EGifPutLine(g, riga.data(), w);
  }
  EGifCloseFile(g, &errore);
  GifFreeMapObject(mappa);
  return out;
}

std::string bmp(int w, int h, const std::vector<std::uint8_t>& rgb) {
  std::string out;
  // stb_image_write's callback form keeps everything in memory.
  stbi_write_bmp_to_func(scrivi_stb, &out, w, h, 3, rgb.data());
  return out;
}

std::string tiff(const std::filesystem::path& cartella, int w, int h,
                 const std::vector<std::uint8_t>& pixel, int canali, int compressione, int alfa) {
  // Every call uses the same scratch name inside cartella, so calls sharing a directory must not
  // run at the same time.
  auto file = cartella / "scratch.tif";
  TIFF* t = TIFFOpen(file.c_str(), "w");
  // 16 rows per strip, so images taller than 16 rows span several strips.
  campi_tiff(t, w, h, canali, compressione, 16);
  // With four samples the fourth is declared as one extra sample of the given kind.
  if (canali == 4) {
    const uint16_t extra = static_cast<uint16_t>(alfa);
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (compressione == COMPRESSION_ADOBE_DEFLATE) TIFFSetField(t, TIFFTAG_ZIPQUALITY, 9);
  for (int y = 0; y < h; ++y) {
    // Scanlines are written top to bottom; libtiff takes a non-const pointer, hence the cast.
    TIFFWriteScanline(t, const_cast<std::uint8_t*>(pixel.data()) + std::size_t(y) * w * canali,
                      static_cast<uint32_t>(y), 0);
  }
  TIFFClose(t);
  return leggi_e_togli(file);
}

std::string tiff_dichiarata(const std::filesystem::path& cartella, int w, int h, int compressione,
                            const std::string& dati) {
  auto file = cartella / "scratch.tif";
  TIFF* t = TIFFOpen(file.c_str(), "w");
  // Rows per strip equal to h makes the whole image one strip. The bytes go in raw as strip 0, so
  // the header's size can far exceed the data.
  campi_tiff(t, w, h, 3, compressione, h);
  TIFFWriteRawStrip(t, 0, const_cast<char*>(dati.data()), static_cast<tmsize_t>(dati.size()));
  TIFFClose(t);
  return leggi_e_togli(file);
}

std::string webp(int w, int h, const std::vector<std::uint8_t>& rgb) {
  uint8_t* buf = nullptr;
  // Lossy at quality 90, with a stride of 3*w.
  size_t n = WebPEncodeRGB(rgb.data(), w, h, w * 3, 90, &buf);
  std::string out(reinterpret_cast<const char*>(buf), n);
  WebPFree(buf);
  if (n == 0) throw std::runtime_error("webp");
  return out;
}

std::vector<FileDiProva> file_che_dichiarano_troppo(const std::filesystem::path& cartella) {
  // Seeded noise, so the 40 x 40 PNG does not compress to almost nothing yet stays far below what
  // 10000 x 9999 would need.
  const std::string disturbo = rumore(40 * 40 * 3, 9);
  const std::string png_piccola =
      png(40, 40, 3, std::vector<std::uint8_t>(disturbo.begin(), disturbo.end()));
  // A BMP's little-endian width starts at byte 18, so bit 18*8 + 22 lands in the width's third
  // byte.
  return {
      // Bit 22 of the width: 18 becomes 4,194,322.
      {"bmp_bit_girato", "bmp", con_bit_girato(bmp(18, 18, due_bande(18, 18)), 18 * 8 + 22)},
      {"png_100mp", "png", png_con_misura(png_piccola, 10000, 9999)},
      {"gif_100mp", "gif", gif_con_misura(gif(2000, 2000, false), 10000, 9999)},
      {"tiff_100mp", "tif",
       tiff_dichiarata(cartella, 10000, 9999, COMPRESSION_NONE, rumore(4000, 7))},
  };
}

void scrivi_zip(const std::filesystem::path& file,
                const std::vector<std::pair<std::string, std::string>>& parti) {
  int errore = 0;
  // ZIP_TRUNCATE replaces any archive already at the path.
  zip_t* z = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &errore);
  if (z == nullptr) throw std::runtime_error("zip");
  for (const auto& [nome, contenuto] : parti) {
    // The archive copies the bytes when it is closed, so they must stay alive until then:
    // the source owns a copy.
    void* copia = std::malloc(contenuto.size() + 1);
    std::memcpy(copia, contenuto.data(), contenuto.size());
    // The final 1 hands the malloc'd copy to the source, which frees it; ZIP_FL_OVERWRITE lets a
    // later part replace an earlier one of the same name.
    zip_source_t* s = zip_source_buffer(z, copia, contenuto.size(), 1);
    zip_file_add(z, nome.c_str(), s, ZIP_FL_OVERWRITE);
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip close");
}

namespace {

// Objects are numbered from 1 in list order, and each one's byte offset is kept for the
// cross-reference table. Entry 0 is the free-list head. The trailer names object 1 as the root, so
// the first object must be the catalog.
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
    // Each xref entry must be 20 bytes, hence the ten-digit offset: the first object, after the
    // 9-byte header line, is listed as 0000000009.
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
  // Numbers follow position: 1 catalog, 2 page tree, 3 page, 4 content stream, 5 font. The page
  // refers to 2, 4 and 5 by these numbers, so extra objects become 6 onwards.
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
  // A catalog and an empty page tree with count 0.
  return pdf_da_oggetti(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}, "");
}

std::vector<int> JpegLetto::a(int x, int y) const {
  // Packed row-major RGB: pixel (x, y) starts at (y*larghezza + x)*3; x and y must lie inside the
  // image.
  std::size_t i = (static_cast<std::size_t>(y) * larghezza + x) * 3;
  return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

std::optional<JpegLetto> leggi_jpeg(const std::string& byte) {
  tjhandle tj = tjInitDecompress();
  JpegLetto out;
  int campionamento = 0, colori = 0;
  auto* dati = reinterpret_cast<const unsigned char*>(byte.data());
  // The header is read first to size the buffer, then decoded to packed RGB. A failure in either
  // step gives nullopt, and the handle is freed on both paths.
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
