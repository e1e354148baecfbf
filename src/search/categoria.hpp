#pragma once

// The kind of a file for the search, taken from its extension.

#include <cstdint>
#include <string_view>

#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::search {

enum class Categoria : std::uint8_t { Immagini, Documenti, Video, Codice, Audio, Archivi, Altro };

// The JSON form: "immagini", "documenti", "video", "codice", "audio", "archivi", "altro".
std::string_view nome_categoria(Categoria c);
Esito<Categoria> leggi_categoria(const json::Valore& v);

// The extension (without its dot) is lower-cased again first; unlisted ones are "altro".
Categoria categoria_di_estensione(std::string_view estensione);

}  // namespace velmasta::search
