/*
 * Makes a best-effort content preview from a file's extension. tipo_anteprima lower-cases the
 * extension and matches it against fixed lists, and anteprima_del_tipo sends the file to the text,
 * PDF, office or image reader. A text preview reads at most LIMITE_TESTO bytes, decodes them
 * lossily, trims them, and is cut back to a character boundary. estrai_anteprima wraps all of this
 * so that any exception becomes no preview.
 */
#include "contenuto/anteprima.hpp"

#include <array>

#include "base/unicode.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/rami.hpp"
#include "platform/lettura.hpp"

namespace velmasta::contenuto {

namespace {

constexpr std::array<std::string_view, 27> ESTENSIONI_TESTO = {
    "c",   "h",   "md",  "rs",  "ts",   "js",   "py",   "go",   "rb",
    "sh",  "txt", "csv", "log", "xml",  "yml",  "ini",  "tsx",  "jsx",
    "cpp", "php", "css", "sql", "json", "yaml", "toml", "java", "html"};
constexpr std::array<std::string_view, 3> ESTENSIONI_OFFICE = {"docx", "xlsx", "pptx"};
constexpr std::array<std::string_view, 8> ESTENSIONI_IMMAGINE = {"jpg", "png",  "gif",  "bmp",
                                                                 "tif", "jpeg", "webp", "tiff"};

// Exact, case-sensitive comparison, so callers lower-case the extension first.
template <std::size_t N>
bool tra(const std::array<std::string_view, N>& elenco, std::string_view e) {
  for (std::string_view x : elenco) {
    if (x == e) return true;
  }
  return false;
}

}  // namespace

std::optional<Anteprima> anteprima_testo(std::string_view path) {
  auto file = fs::FileLettura::apri(std::filesystem::path(path));
  if (!file) return std::nullopt;
  // At most LIMITE_TESTO bytes are read, so a large file costs no more than its beginning.
  auto inizio = file->leggi_inizio(LIMITE_TESTO);
  if (!inizio) return std::nullopt;
  std::string decodificato = unicode::da_byte_lossy(*inizio);
  std::string_view pulito = unicode::rifila(decodificato);
  // A file that is empty or only whitespace gives no preview rather than an empty text.
  if (pulito.empty()) return std::nullopt;
  // The decoded text is cut again on a character boundary, so the result keeps to at most
  // LIMITE_TESTO bytes of whole UTF-8 characters.
  return Testo{tronca_anteprima(pulito)};
}

namespace {

std::optional<Anteprima> anteprima_del_tipo(std::string_view path, std::string_view estensione) {
  // The office and image readers get the lower-cased extension as well, so "DOCX" and "docx" are
  // handled the same way.
  std::string e = unicode::minuscolo(estensione);
  switch (tipo_anteprima(e)) {
    case TipoAnteprima::Testo:
      return anteprima_testo(path);
    case TipoAnteprima::Pdf:
      return anteprima_pdf(path, candidati_pdfium());
    case TipoAnteprima::Office:
      return anteprima_office(path, e);
    case TipoAnteprima::Immagine:
      return anteprima_immagine(path, e);
    case TipoAnteprima::Nessuno:
      break;
  }
  return std::nullopt;
}

}  // namespace

TipoAnteprima tipo_anteprima(std::string_view estensione) {
  std::string e = unicode::minuscolo(estensione);
  if (tra(ESTENSIONI_TESTO, e)) return TipoAnteprima::Testo;
  if (e == "pdf") return TipoAnteprima::Pdf;
  if (tra(ESTENSIONI_OFFICE, e)) return TipoAnteprima::Office;
  if (tra(ESTENSIONI_IMMAGINE, e)) return TipoAnteprima::Immagine;
  return TipoAnteprima::Nessuno;
}

std::optional<Anteprima> estrai_anteprima(std::string_view path, std::string_view estensione) {
  // Best effort: whatever goes wrong inside (a library's exception, memory) means no preview.
  try {
    return anteprima_del_tipo(path, estensione);
  } catch (...) {
    return std::nullopt;
  }
}

std::string tronca_anteprima(std::string_view testo) {
  // taglio_a_confine gives the cut position; text already within LIMITE_TESTO bytes is returned
  // whole.
  return std::string(testo.substr(0, unicode::taglio_a_confine(testo, LIMITE_TESTO)));
}

}  // namespace velmasta::contenuto
