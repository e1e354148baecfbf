/*
 * Maps file extensions to the search's kinds, and converts each kind to and from its JSON name.
 * The names table is indexed by the enum's underlying value in both directions, so its order must
 * follow the declaration order of Categoria. Extension lookup lower-cases the input, scans a fixed
 * table from the start and falls back to Altro when nothing matches.
 */
#include "search/categoria.hpp"

#include <array>
#include <string>

#include "base/unicode.hpp"

namespace velmasta::search {

namespace {

// Position i holds the name of the enumerator whose value is i. Reordering either the enum or this
// array silently changes what nome_categoria writes and what leggi_categoria reads.
constexpr std::array<std::string_view, 7> NOMI = {"immagini", "documenti", "video", "codice",
                                                  "audio",    "archivi",   "altro"};

struct Voce {
  std::string_view estensione;
  Categoria categoria;
};

// This table belongs to the search alone; the previews have kinds of their own.
constexpr auto TABELLA = [] {
  using enum Categoria;
  // Built by an immediately invoked lambda so that `using enum` can shorten the enumerators inside
  // a constant initialiser. Lookup takes the first match, so a duplicated extension would keep its
  // first category.
  return std::array<Voce, 59>{{
      {"jpg", Immagini},   {"jpeg", Immagini}, {"png", Immagini},   {"gif", Immagini},
      {"bmp", Immagini},   {"svg", Immagini},  {"webp", Immagini},  {"heic", Immagini},
      {"tiff", Immagini},  {"pdf", Documenti}, {"doc", Documenti},  {"docx", Documenti},
      {"txt", Documenti},  {"rtf", Documenti}, {"odt", Documenti},  {"xls", Documenti},
      {"xlsx", Documenti}, {"ppt", Documenti}, {"pptx", Documenti}, {"csv", Documenti},
      {"md", Documenti},   {"mp4", Video},     {"mov", Video},      {"avi", Video},
      {"mkv", Video},      {"wmv", Video},     {"m4v", Video},      {"webm", Video},
      {"c", Codice},       {"h", Codice},      {"rs", Codice},      {"ts", Codice},
      {"js", Codice},      {"py", Codice},     {"go", Codice},      {"rb", Codice},
      {"sh", Codice},      {"tsx", Codice},    {"jsx", Codice},     {"cpp", Codice},
      {"php", Codice},     {"css", Codice},    {"yml", Codice},     {"sql", Codice},
      {"java", Codice},    {"html", Codice},   {"json", Codice},    {"yaml", Codice},
      {"mp3", Audio},      {"wav", Audio},     {"aac", Audio},      {"ogg", Audio},
      {"m4a", Audio},      {"flac", Audio},    {"zip", Archivi},    {"rar", Archivi},
      {"tar", Archivi},    {"7z", Archivi},    {"gz", Archivi},
  }};
}();

}  // namespace

// No range check: c must be one of the seven enumerators, whose values 0 to 6 index NOMI directly;
// e.g. Video, value 2, gives "video".
std::string_view nome_categoria(Categoria c) { return NOMI[static_cast<std::size_t>(c)]; }

// Accepts only a JSON string equal byte for byte to a name, so case matters and "Video" is
// refused; any other JSON type is a type error.
Esito<Categoria> leggi_categoria(const json::Valore& v) {
  if (!v.is_string()) return errore(json::tipo_errato(v, "variant identifier"));
  const auto& testo = v.get_ref<const std::string&>();
  for (std::size_t i = 0; i < NOMI.size(); ++i) {
    // The index is cast straight back to the enum, relying on the shared order.
    if (NOMI[i] == testo) return static_cast<Categoria>(i);
  }
  return errore("unknown variant `" + testo +
                "`, expected one of `immagini`, `documenti`, `video`, `codice`, `audio`, "
                "`archivi`, `altro`");
}

// Only lower-cased, never trimmed, and a leading dot is kept: "JPG" gives Immagini, while ".png",
// "xyz" or an empty text give Altro.
Categoria categoria_di_estensione(std::string_view estensione) {
  std::string bassa = unicode::minuscolo(estensione);
  for (const auto& v : TABELLA) {
    if (v.estensione == bassa) return v.categoria;
  }
  return Categoria::Altro;
}

}  // namespace velmasta::search
