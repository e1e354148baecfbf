/*
 * Holds a command's argument object as its raw text plus member slices into that text. The shared
 * string keeps every string_view valid for as long as any copy of the arguments lives.
 */
#include "lib/argomenti_comando.hpp"

#include <algorithm>

namespace velmasta::lib {

// `oggetto_` views a string literal of static storage, so `valore()` parses an empty object and
// `membro` finds nothing.
ArgomentiComando::ArgomentiComando() : oggetto_("{}") {}

ArgomentiComando::ArgomentiComando(std::shared_ptr<const std::string> testo,
                                   std::string_view oggetto, std::vector<json::MembroGrezzo> membri)
    : sorgente_(std::move(testo)), oggetto_(oggetto), membri_(std::move(membri)) {}

// The value is re-serialised so its members can be sliced from text this object owns. On any
// failure the arguments stay the empty {}.
ArgomentiComando::ArgomentiComando(const json::Valore& valore) : ArgomentiComando() {
  if (!valore.is_object()) return;
  auto testo = std::make_shared<const std::string>(json::scrivi_compatto(valore));
  json::Cursore cursore(*testo);
  std::vector<json::MembroGrezzo> membri;
  // Only a value built deeper than the reader's limit is refused here.
  if (!cursore.membri_grezzi(0, membri)) return;
  sorgente_ = std::move(testo);
  oggetto_ = *sorgente_;
  membri_ = std::move(membri);
}

// A linear scan in text order, so with duplicate keys the first member wins.
std::optional<std::string_view> ArgomentiComando::membro(std::string_view chiave) const {
  auto it = std::find_if(membri_.begin(), membri_.end(),
                         [&](const json::MembroGrezzo& m) { return m.chiave == chiave; });
  if (it == membri_.end()) return std::nullopt;
  return it->testo;
}

}  // namespace velmasta::lib
