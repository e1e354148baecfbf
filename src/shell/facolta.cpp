/*
 * Keeps the shell command handlers by full name. The first registration of a name wins, and
 * lookups return a pointer into the map.
 */
#include "shell/facolta.hpp"

#include <map>

namespace velmasta::shell {
namespace {

// Filled during static initialisation, read-only afterwards.
std::map<std::string, GestoreFacolta, std::less<>>& gestori() {
  // A function-local static, so the map exists before any VELMASTA_FACOLTA registration in another
  // file runs.
  static std::map<std::string, GestoreFacolta, std::less<>> mappa;
  return mappa;
}

}  // namespace

bool registra_facolta(std::string nome, GestoreFacolta gestore) {
  return gestori().try_emplace(std::move(nome), std::move(gestore)).second;
}

const GestoreFacolta* trova_facolta(std::string_view nome) {
  auto it = gestori().find(nome);
  return it == gestori().end() ? nullptr : &it->second;
}

lib::Risposta risposta_valore(const json::Valore& valore) { return json::scrivi_compatto(valore); }

}  // namespace velmasta::shell
