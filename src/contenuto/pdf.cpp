/*
 * Builds a PDF's preview by reading the whole file once. It prefers the trimmed text when that is
 * non-empty; otherwise it renders the first page and encodes it as JPEG.
 */
#include "contenuto/pdf.hpp"

#include <mutex>

#include "base/unicode.hpp"
#include "platform/lettura.hpp"

namespace velmasta::contenuto {

namespace {

std::optional<ImmagineRgb> rendi_prima_pagina(std::string_view path, std::string_view byte,
                                              const std::vector<std::filesystem::path>& candidati) {
  PaginaPdfium pdfium = rendi_con_pdfium(std::filesystem::path(path), candidati);
  // A loaded PDFium library settles the outcome even when its render fails, so poppler runs only
  // when no candidate loaded.
  if (pdfium.libreria) return std::move(pdfium.pagina);
  return rendi_con_poppler(byte);
}

}  // namespace

// The mutex is a function-local static, so it exists from first use. anteprima_pdf never holds it
// itself, because testo_pdf and both renderers lock it on their own and std::mutex is not
// recursive.
std::mutex& blocco_pdf() {
  static std::mutex blocco;
  return blocco;
}

std::optional<Anteprima> anteprima_pdf(std::string_view path,
                                       const std::vector<std::filesystem::path>& candidati) {
  auto file = fs::FileLettura::apri(std::filesystem::path(path));
  if (!file) return std::nullopt;
  auto byte = file->leggi_tutto();
  if (!byte) return std::nullopt;
  if (auto testo = testo_pdf(*byte)) {
    std::string_view pulito = unicode::rifila(*testo);
    if (!pulito.empty()) return Testo{tronca_anteprima(pulito)};
  }
  auto pagina = rendi_prima_pagina(path, *byte, candidati);
  if (!pagina) return std::nullopt;
  auto jpeg = codifica_jpeg(*pagina);
  if (!jpeg) return std::nullopt;
  return Immagine{std::move(*jpeg)};
}

}  // namespace velmasta::contenuto
