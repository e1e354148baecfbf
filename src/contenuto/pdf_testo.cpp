// The text of a PDF through poppler's C++ interface.

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <mutex>

#include "base/unicode.hpp"
#include "contenuto/pdf.hpp"
#include "contenuto/silenzio.hpp"

namespace velmasta::contenuto {

namespace {

// Once the trimmed text passes the preview limit by more than a character, later pages
// cannot change the preview.
bool basta_per_anteprima(std::string_view testo) {
  return unicode::rifila(testo).size() > LIMITE_TESTO + 4;
}

}  // namespace

std::optional<std::string> testo_pdf(std::string_view byte) {
  std::lock_guard<std::mutex> un_pdf_alla_volta(blocco_pdf());
  silenzia_librerie();
  if (byte.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  std::unique_ptr<poppler::document> documento(
      poppler::document::load_from_raw_data(byte.data(), static_cast<int>(byte.size())));
  if (!documento || documento->is_locked()) return std::nullopt;
  std::string testo;
  const int pagine = documento->pages();
  for (int i = 0; i < pagine && !basta_per_anteprima(testo); ++i) {
    std::unique_ptr<poppler::page> pagina(documento->create_page(i));
    if (!pagina) continue;
    poppler::byte_array utf8 = pagina->text().to_utf8();
    testo.append(utf8.begin(), utf8.end());
    testo.push_back('\n');
  }
  if (!unicode::utf8_valido(testo)) return unicode::da_byte_lossy(testo);
  return testo;
}

}  // namespace velmasta::contenuto
