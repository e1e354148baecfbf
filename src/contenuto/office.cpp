// Office Open XML documents: the text of a few fixed parts of the ZIP archive, markup removed.

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <zip.h>

#include <array>
#include <memory>
#include <span>

#include "base/unicode.hpp"
#include "contenuto/rami.hpp"
#include "platform/lettura.hpp"

namespace velmasta::contenuto {

namespace {

// A part whose entry declares more than this uncompressed is left alone: a few kilobytes of
// text are all a preview takes.
constexpr zip_uint64_t LIMITE_PARTE = 32u * 1024 * 1024;

constexpr std::array<const char*, 1> PARTI_DOCX = {"word/document.xml"};
constexpr std::array<const char*, 1> PARTI_XLSX = {"xl/sharedStrings.xml"};
constexpr std::array<const char*, 3> PARTI_PPTX = {"ppt/slides/slide1.xml", "ppt/slides/slide2.xml",
                                                   "ppt/slides/slide3.xml"};

std::span<const char* const> parti_di(std::string_view estensione) {
  if (estensione == "docx") return PARTI_DOCX;
  if (estensione == "xlsx") return PARTI_XLSX;
  if (estensione == "pptx") return PARTI_PPTX;
  return {};
}

struct ChiudiZip {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ChiudiMembro {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The part's bytes when it exists, is within the limit and reads whole as UTF-8.
std::optional<std::string> leggi_parte(zip_t* zip, const char* nome) {
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat(zip, nome, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) return std::nullopt;
  if (st.size > LIMITE_PARTE) return std::nullopt;
  std::unique_ptr<zip_file_t, ChiudiMembro> membro(zip_fopen(zip, nome, 0));
  if (!membro) return std::nullopt;
  std::string byte(static_cast<std::size_t>(st.size), '\0');
  zip_int64_t letti = zip_fread(membro.get(), byte.data(), st.size);
  if (letti < 0 || static_cast<zip_uint64_t>(letti) != st.size) return std::nullopt;
  if (!unicode::utf8_valido(byte)) return std::nullopt;
  return byte;
}

// Every tag becomes one space, as does a stray ">"; an unterminated tag at the end is dropped.
std::string togli_marcatura(std::string_view xml) {
  std::string out;
  out.reserve(xml.size());
  bool in_tag = false;
  for (char c : xml) {
    if (in_tag) {
      if (c == '>') {
        in_tag = false;
        out.push_back(' ');
      }
    } else if (c == '<') {
      in_tag = true;
    } else if (c == '>') {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The words of valid UTF-8 text joined by single spaces (Unicode white space separates).
std::string comprimi_spazi(std::string_view testo) {
  std::string out;
  bool spazio_in_attesa = false;
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(testo.size());
  const auto* s = reinterpret_cast<const std::uint8_t*>(testo.data());
  while (i < n) {
    std::int32_t inizio = i;
    UChar32 c;
    U8_NEXT(s, i, n, c);
    if (c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) {
      spazio_in_attesa = !out.empty();
      continue;
    }
    if (spazio_in_attesa) out.push_back(' ');
    spazio_in_attesa = false;
    out.append(
        testo.substr(static_cast<std::size_t>(inizio), static_cast<std::size_t>(i - inizio)));
  }
  return out;
}

std::unique_ptr<zip_t, ChiudiZip> apri_archivio(fs::FileLettura& file) {
  int errore = 0;
  std::unique_ptr<zip_t, ChiudiZip> zip(zip_fdopen(file.descrittore(), ZIP_RDONLY, &errore));
  // On success the archive owns the descriptor and closes it.
  if (zip) file.cedi_descrittore();
  return zip;
}

}  // namespace

std::optional<Anteprima> anteprima_office(std::string_view path, std::string_view estensione) {
  auto file = fs::FileLettura::apri(std::filesystem::path(path));
  if (!file) return std::nullopt;
  auto zip = apri_archivio(*file);
  if (!zip) return std::nullopt;
  std::string accumulato;
  for (const char* nome : parti_di(estensione)) {
    auto parte = leggi_parte(zip.get(), nome);
    if (!parte) continue;
    std::string parole = comprimi_spazi(togli_marcatura(*parte));
    if (!parole.empty()) {
      accumulato += parole;
      accumulato += ' ';
    }
    if (accumulato.size() >= LIMITE_TESTO) break;
  }
  std::string_view pulito = unicode::rifila(accumulato);
  if (pulito.empty()) return std::nullopt;
  return Testo{tronca_anteprima(pulito)};
}

}  // namespace velmasta::contenuto
