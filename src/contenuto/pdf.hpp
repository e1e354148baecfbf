#pragma once

// PDF previews: the document's text, or when it has none a picture of its first page.

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contenuto/anteprima.hpp"
#include "contenuto/immagine.hpp"

namespace velmasta::contenuto {

// Where the PDFium library is looked for, in order: beside the program, in the folder
// "pdfium" beside the program, then the system's standard search. The relative candidate is
// resolved against the program's folder, never the current folder.
std::vector<std::filesystem::path> candidati_pdfium();

// The one lock under which every call into a PDF library runs, in the whole process: PDFium's
// library-wide set-up and tear-down must never overlap, and poppler keeps colour-management
// state that two documents worked on at once would share. Each function below takes it itself.
std::mutex& blocco_pdf();

// The preview of a PDF, rendering through the first of `candidati` that loads with every
// function needed, or through poppler when none does.
std::optional<Anteprima> anteprima_pdf(std::string_view path,
                                       const std::vector<std::filesystem::path>& candidati);

// The plain text of the whole document (pages separated by line feeds); nothing when the
// document does not load.
std::optional<std::string> testo_pdf(std::string_view byte);

// The first page rendered through PDFium. `libreria` tells whether a candidate loaded: when
// one did, its outcome is final, whatever it is.
struct PaginaPdfium {
  bool libreria = false;
  std::optional<ImmagineRgb> pagina;
};
PaginaPdfium rendi_con_pdfium(const std::filesystem::path& pdf,
                              const std::vector<std::filesystem::path>& candidati);

// The first page rendered through poppler, at the same size, on opaque white.
std::optional<ImmagineRgb> rendi_con_poppler(std::string_view byte);

}  // namespace velmasta::contenuto
