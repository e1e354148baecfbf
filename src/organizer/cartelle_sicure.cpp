#include "organizer/cartelle_sicure.hpp"

#include <filesystem>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "platform/sistema.hpp"
#include "records/destinazione.hpp"

namespace velmasta::organizer {

Esito<std::vector<std::string>> cartelle_della_destinazione(std::string_view destinazione) {
  if (destinazione.find("..") != std::string_view::npos ||
      unicode::ha_carattere_di_controllo(destinazione)) {
    return errore(DESTINAZIONE_NON_SICURA);
  }
  // Only plain names are kept, so the target cannot leave the root.
  std::vector<std::string> nomi;
  std::string relativo;
  for (auto& c : percorsi::componenti(destinazione)) {
    if (c.tipo == percorsi::TipoComponente::Corrente) continue;
    if (c.tipo != percorsi::TipoComponente::Nome ||
        c.testo.size() > sistema::LUNGHEZZA_MASSIMA_NOME) {
      return errore(DESTINAZIONE_NON_SICURA);
    }
    if (!relativo.empty()) relativo += '/';
    relativo += c.testo;
    nomi.push_back(std::move(c.testo));
  }
  // A file put under a hidden or system folder would be passed over by every later scan and
  // search, and hidden from the file manager too.
  if (records::is_cartella_di_sistema(relativo)) return errore(DESTINAZIONE_NON_SICURA);
  return nomi;
}

bool entro_i_limiti(std::string_view radice, const std::vector<std::string>& cartelle,
                    std::string_view nome) {
  if (nome.size() > sistema::LUNGHEZZA_MASSIMA_NOME) return false;
  std::filesystem::path p{std::string(radice)};
  for (const auto& c : cartelle) p /= c;
  p /= std::string(nome);
  return p.native().size() <= sistema::LUNGHEZZA_MASSIMA_PERCORSO;
}

std::vector<std::string> cartelle_sicure(std::vector<std::string> cartelle,
                                         std::string_view radice) {
  // The shortest file name a folder must still have room for.
  constexpr std::string_view NOME_MINIMO = "x";
  std::erase_if(cartelle, [&](const std::string& c) {
    auto nomi = cartelle_della_destinazione(c);
    return !nomi || !entro_i_limiti(radice, *nomi, NOME_MINIMO);
  });
  return cartelle;
}

}  // namespace velmasta::organizer
