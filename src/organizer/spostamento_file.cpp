#include "organizer/spostamento_file.hpp"

#include <cerrno>

#include "platform/file.hpp"

namespace velmasta::organizer {

std::string nome_numerato(std::string_view nome, std::uint64_t n) {
  std::string numero = " (" + std::to_string(n) + ")";
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto == 0) return std::string(nome) + numero;
  return std::string(nome.substr(0, punto)) + numero + std::string(nome.substr(punto));
}

Esito<fs::Posto> sposta_file(const std::filesystem::path& da, const std::filesystem::path& a,
                             const std::filesystem::path& file_copia, fs::OperazioniFile& ops) {
  std::filesystem::path cartella = a.parent_path();
  if (!cartella.empty()) {
    if (auto r = fs::crea_cartelle_mancanti(ops, cartella); !r) {
      return errore(fs::errore_os(r.error()));
    }
  }
  return sposta_in_cartella_pronta(da, a, file_copia, ops);
}

Esito<fs::Posto> sposta_in_cartella_pronta(const std::filesystem::path& da,
                                           const std::filesystem::path& a,
                                           const std::filesystem::path& file_copia,
                                           fs::OperazioniFile& ops) {
  auto r = fs::rinomina_esclusiva(ops, da, a);
  if (r) return *r;
  // Only another volume calls for a copy; any other refusal is the file system's answer.
  if (r.error() != EXDEV) return errore(fs::errore_os(r.error()));
  // Across volumes the rename says nothing about the target: probe it before copying. A probe
  // that fails counts as taken.
  if (!fs::libero(ops, a)) return fs::Posto::Occupato;
  return fs::copia_verificata(ops, da, a, file_copia);
}

}  // namespace velmasta::organizer
