#pragma once

// Content previews: a short text or a small JPEG picture that shows the language model what a
// file holds when its name is not enough to place it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmasta::contenuto {

// Most bytes of a text preview (UTF-8 bytes, not characters).
inline constexpr std::size_t LIMITE_TESTO = 4096;

// UTF-8 text of 1 to LIMITE_TESTO bytes, trimmed at both ends before the cut.
struct Testo {
  std::string testo;
};

// A complete JPEG file.
struct Immagine {
  std::string dati;
  std::string media_type = "image/jpeg";
};

using Anteprima = std::variant<Testo, Immagine>;

enum class TipoAnteprima { Nessuno, Testo, Pdf, Office, Immagine };

// The kind of preview of an extension (without the dot; lower-cased here).
TipoAnteprima tipo_anteprima(std::string_view estensione);

// The preview of the file at `path`, whose record gives `estensione`. Best effort: every
// failure, and any fault inside a library, gives no preview; nothing is printed.
std::optional<Anteprima> estrai_anteprima(std::string_view path, std::string_view estensione);

// The longest prefix of at most LIMITE_TESTO bytes that ends on a character boundary.
std::string tronca_anteprima(std::string_view testo);

}  // namespace velmasta::contenuto
