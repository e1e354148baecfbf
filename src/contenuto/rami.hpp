#pragma once

// The preview of each kind of file; the extension is already lower-cased.

#include <optional>
#include <string_view>

#include "contenuto/anteprima.hpp"

namespace velmasta::contenuto {

std::optional<Anteprima> anteprima_testo(std::string_view path);
std::optional<Anteprima> anteprima_office(std::string_view path, std::string_view estensione);
std::optional<Anteprima> anteprima_immagine(std::string_view path, std::string_view estensione);

}  // namespace velmasta::contenuto
