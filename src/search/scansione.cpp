#include "search/scansione.hpp"

#include "base/unicode.hpp"
#include "search/cammino.hpp"

namespace velmasta::search {

EsitoScansione scansiona_cartella(std::string_view radice, std::string_view escluso) {
  return cammina(radice, FiltroVoci(escluso));
}

std::vector<FileRecord> scansiona_percorso(std::string_view radice) {
  return scansiona_cartella(radice, NESSUNA_ESCLUSIONE).file;
}

EsitoScansione scansiona_sorgenti(const records::Impostazioni& impostazioni) {
  return scansiona_sorgenti(
      impostazioni, impostazioni.tutto_il_pc ? list_drive_roots() : std::vector<std::string>{});
}

EsitoScansione scansiona_sorgenti(const records::Impostazioni& impostazioni,
                                  const std::vector<std::string>& radici_unita) {
  const std::vector<std::string>& radici =
      impostazioni.tutto_il_pc ? radici_unita : impostazioni.sorgenti;
  std::string_view escluso = unicode::rifila(impostazioni.destinazione);
  EsitoScansione out;
  for (const auto& radice : radici) {
    EsitoScansione parte = scansiona_cartella(radice, escluso);
    out.file.insert(out.file.end(), std::make_move_iterator(parte.file.begin()),
                    std::make_move_iterator(parte.file.end()));
    out.estensioni_sconosciute.merge(parte.estensioni_sconosciute);
  }
  return out;
}

}  // namespace velmasta::search
