/*
 * Turns a picture file into a JPEG preview: the extension picks the decoder, then the whole file
 * is read, decoded, fitted to the preview box and re-encoded, and any failing step gives no
 * preview.
 */
#include "contenuto/decodifica.hpp"
#include "contenuto/rami.hpp"
#include "platform/lettura.hpp"

namespace velmasta::contenuto {

std::optional<Anteprima> anteprima_immagine(std::string_view path, std::string_view estensione) {
  auto formato = formato_immagine(estensione);
  if (!formato) return std::nullopt;
  auto file = fs::FileLettura::apri(std::filesystem::path(path));
  if (!file) return std::nullopt;
  auto byte = file->leggi_tutto();
  if (!byte) return std::nullopt;
  auto decodificata = decodifica(*byte, *formato, Scala::Riquadro);
  if (!decodificata) return std::nullopt;
  // The target comes from the original size, so a JPEG that came out reduced still gets its true
  // proportions.
  auto scalata = ridimensiona(decodificata->immagine, misura_adattata(decodificata->originale));
  if (!scalata) return std::nullopt;
  auto jpeg = codifica_jpeg(*scalata);
  if (!jpeg) return std::nullopt;
  return Immagine{std::move(*jpeg)};
}

}  // namespace velmasta::contenuto
