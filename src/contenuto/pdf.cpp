#include "contenuto/pdf.hpp"

#include <mutex>

#include "base/unicode.hpp"
#include "platform/lettura.hpp"

namespace velmasta::contenuto {

namespace {

// PDFium's library-wide initialisation and shutdown must never overlap, and plan building
// and the incremental pass may both render at once: one rendering at a time per process.
std::mutex sezione_rendering;

std::optional<ImmagineRgb> rendi_prima_pagina(std::string_view path, std::string_view byte,
                                              const std::vector<std::filesystem::path>& candidati) {
  std::lock_guard<std::mutex> un_rendering(sezione_rendering);
  PaginaPdfium pdfium = rendi_con_pdfium(std::filesystem::path(path), candidati);
  if (pdfium.libreria) return std::move(pdfium.pagina);
  return rendi_con_poppler(byte);
}

}  // namespace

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
