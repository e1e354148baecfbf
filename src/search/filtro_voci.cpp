#include "search/filtro_voci.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "records/destinazione.hpp"

namespace velmasta::search {

namespace {

bool separatore(char c) { return c == '/' || c == '\\'; }

bool stesso_componente(const percorsi::Componente& a, const percorsi::Componente& b) {
  if (a.tipo != b.tipo) return false;
  if (a.tipo == percorsi::TipoComponente::Prefisso) {
    return unicode::minuscolo(a.testo) == unicode::minuscolo(b.testo);
  }
  return a.testo == b.testo;
}

}  // namespace

FiltroVoci::FiltroVoci(std::string_view escluso, percorsi::Regole regole)
    : regole_(regole), escluso_(percorsi::componenti(escluso, regole)) {}

bool FiltroVoci::sotto_escluso(std::string_view percorso) const {
  auto c = percorsi::componenti(percorso, regole_);
  if (c.size() < escluso_.size()) return false;
  return std::equal(escluso_.begin(), escluso_.end(), c.begin(), stesso_componente);
}

bool FiltroVoci::scarta(std::string_view percorso) const {
  return records::is_cartella_di_sistema(percorso, regole_) || sotto_escluso(percorso);
}

bool FiltroVoci::figli_per_nome(std::string_view cartella) const {
  if (regole_ == percorsi::Regole::Testo && cartella.size() >= 2 && separatore(cartella[0]) &&
      separatore(cartella[1])) {
    return false;
  }
  auto n = percorsi::componenti(cartella, regole_).size();
  return n >= 2 && n >= escluso_.size();
}

bool FiltroVoci::scarta_nome(std::string_view nome) const {
  // A neutral first component keeps the name from reading as a prefix or a root.
  std::string percorso = "x/";
  percorso += nome;
  return records::is_cartella_di_sistema(percorso, regole_);
}

}  // namespace velmasta::search
