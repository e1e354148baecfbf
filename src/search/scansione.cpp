/*
 * Turns the scan requests into walks. Each entry builds a FiltroVoci from the places to leave out
 * and hands it, with the roots, to cammina or cammina_radici. The shorter overloads only fill in
 * what they omit: no exclusion, or the platform's drive roots and zones.
 */
#include "search/scansione.hpp"

#include "platform/file.hpp"
#include "search/cammino.hpp"

namespace velmasta::search {

EsitoScansione scansiona_cartella(std::string_view radice, std::string_view escluso) {
  return cammina(radice, FiltroVoci::dei_luoghi({std::string(escluso)}));
}

std::vector<FileRecord> scansiona_percorso(std::string_view radice) {
  // Only the file list of the walk's result is returned.
  return scansiona_cartella(radice, NESSUNA_ESCLUSIONE).file;
}

EsitoScansione scansiona_sorgenti(const records::Impostazioni& impostazioni,
                                  const std::filesystem::path& cartella_dati) {
  // The drive roots are listed only when the whole computer is in scope; otherwise the empty list
  // passed here is never read.
  return scansiona_sorgenti(
      impostazioni, impostazioni.tutto_il_pc ? list_drive_roots() : std::vector<std::string>{},
      cartella_dati, sistema::ZoneProtette::della_piattaforma());
}

EsitoScansione scansiona_sorgenti(const records::Impostazioni& impostazioni,
                                  const std::vector<std::string>& radici_unita,
                                  const std::filesystem::path& cartella_dati,
                                  const sistema::ZoneProtette& zone) {
  // With the whole computer in scope, the configured sources are ignored and radici_unita alone
  // decides the roots.
  const std::vector<std::string> radici =
      impostazioni.tutto_il_pc ? radici_unita : records::sorgenti_in_uso(impostazioni);
  const auto filtro = FiltroVoci::dei_luoghi(
      {records::destinazione_in_uso(impostazioni), fs::testo_percorso(cartella_dati)}, zone);
  return cammina_radici(radici, filtro);
}

}  // namespace velmasta::search
