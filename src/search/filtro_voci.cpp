/*
 * Implements the walk's skip rule: a path is dropped when records::is_cartella_di_sistema reports
 * a protected system folder, or when its components begin with those of an excluded path.
 * dei_luoghi also reads the excluded places on disk, keeping each folder's device and inode and
 * the components of its real path, so that other names for the same folder are caught too.
 * figli_per_nome and scarta_nome let the walk judge a child by its name once the folder is deep
 * enough that the folder's own components can no longer change the outcome.
 */
#include "search/filtro_voci.hpp"

#include <algorithm>

#include "base/unicode.hpp"
#include "records/destinazione.hpp"

namespace velmasta::search {

namespace {

bool separatore(char c) { return c == '/' || c == '\\'; }

bool stesso_componente(const percorsi::Componente& a, const percorsi::Componente& b) {
  if (a.tipo != b.tipo) return false;
  // Only a drive prefix compares case-insensitively: "C:" matches "c:", while "Docs" and "docs"
  // are different components.
  if (a.tipo == percorsi::TipoComponente::Prefisso) {
    return unicode::minuscolo(a.testo) == unicode::minuscolo(b.testo);
  }
  return a.testo == b.testo;
}

using Componenti = std::vector<percorsi::Componente>;

bool inizia_con(const Componenti& c, const Componenti& base) {
  // Prefix test on whole components: "/a/bc" does not start with "/a/b", while "/a/b" starts with
  // itself, so the excluded folder is skipped as well as its contents.
  return c.size() >= base.size() &&
         std::equal(base.begin(), base.end(), c.begin(), stesso_componente);
}

}  // namespace

FiltroVoci::FiltroVoci(std::vector<Componenti> esclusi, percorsi::Regole regole,
                       sistema::ZoneProtette zone)
    : regole_(regole),
      esclusi_(std::move(esclusi)),
      zone_(std::move(zone)),
      componenti_massimi_(zone_.profondita()) {
  // Starts at the deepest protected tree and grows to the longest excluded path; figli_per_nome
  // compares folder depth against it.
  for (const auto& e : esclusi_) componenti_massimi_ = std::max(componenti_massimi_, e.size());
}

FiltroVoci::FiltroVoci(std::string_view escluso, percorsi::Regole regole)
    : FiltroVoci(std::vector<Componenti>{percorsi::componenti(escluso, regole)}, regole,
                 sistema::ZoneProtette::della_piattaforma()) {}

FiltroVoci FiltroVoci::dei_luoghi(const std::vector<std::string>& esclusi) {
  return dei_luoghi(esclusi, sistema::ZoneProtette::della_piattaforma());
}

FiltroVoci FiltroVoci::dei_luoghi(const std::vector<std::string>& esclusi,
                                  sistema::ZoneProtette zone) {
  std::vector<Componenti> testi;
  for (const auto& e : esclusi) testi.push_back(percorsi::componenti(e, percorsi::Regole::Disco));
  FiltroVoci f(std::move(testi), percorsi::Regole::Disco, std::move(zone));
  for (const auto& e : esclusi) {
    // A place that cannot be read adds neither an identity nor a real path and is then excluded by
    // its text alone.
    if (auto id = fs::identita_cartella(e)) f.identita_.push_back(*id);
    if (auto reale = fs::percorso_reale(e)) {
      f.reali_.push_back(percorsi::componenti(*reale, percorsi::Regole::Disco));
    }
  }
  return f;
}

bool FiltroVoci::sotto_escluso(std::string_view percorso) const {
  auto c = percorsi::componenti(percorso, regole_);
  return std::any_of(esclusi_.begin(), esclusi_.end(),
                     [&](const Componenti& e) { return inizia_con(c, e); });
}

bool FiltroVoci::identita_esclusa(const fs::Identita& cartella) const {
  return std::find(identita_.begin(), identita_.end(), cartella) != identita_.end();
}

bool FiltroVoci::radice_esclusa(std::string_view radice) const {
  // With neither identities nor real paths, as after the text-only constructor, nothing is read
  // from disk and no root is excluded this way.
  if (identita_.empty() && reali_.empty()) return false;
  if (auto id = fs::identita_cartella(radice); id && identita_esclusa(*id)) return true;
  auto reale = fs::percorso_reale(radice);
  if (!reale) return false;
  auto c = percorsi::componenti(*reale, percorsi::Regole::Disco);
  // The root's real path is compared, so a root reached through a link into an excluded place is
  // caught as well.
  return std::any_of(reali_.begin(), reali_.end(),
                     [&](const Componenti& e) { return inizia_con(c, e); });
}

bool FiltroVoci::scarta(std::string_view percorso) const {
  return records::is_cartella_di_sistema(percorso, regole_, zone_) || sotto_escluso(percorso);
}

bool FiltroVoci::figli_per_nome(std::string_view cartella) const {
  if (regole_ == percorsi::Regole::Testo && cartella.size() >= 2 && separatore(cartella[0]) &&
      separatore(cartella[1])) {
    return false;
  }
  auto n = percorsi::componenti(cartella, regole_).size();
  // With a deepest tree of 3 components and an excluded path of 4, a folder needs at least 4
  // components; a one-component folder never qualifies.
  return n >= 2 && n >= componenti_massimi_;
}

bool FiltroVoci::scarta_nome(std::string_view nome) const {
  // A neutral first component keeps the name from reading as a prefix or a root.
  std::string percorso = "x/";
  percorso += nome;
  // sotto_escluso is not consulted: no excluded path is longer than the parent folder, whose own
  // components already failed to begin with any of them, so the child's cannot either.
  return records::is_cartella_di_sistema(percorso, regole_, zone_);
}

}  // namespace velmasta::search
