#include "records/destinazione.hpp"

#include <array>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "platform/sistema.hpp"

namespace velmasta::records {

namespace {

constexpr std::array<std::string_view, 13> NOMI_PROTETTI = {"windows",
                                                            "appdata",
                                                            "programdata",
                                                            "windows.old",
                                                            "$winreagent",
                                                            "config.msi",
                                                            "recovery",
                                                            "perflogs",
                                                            "$sysreset",
                                                            "$recycle.bin",
                                                            "program files",
                                                            "program files (x86)",
                                                            "system volume information"};

std::optional<ConflittoDestinazione> confronta(const std::string& destinazione,
                                               const std::string& sorgente,
                                               const std::string& voce) {
  if (percorsi::stesso_percorso(sorgente, destinazione)) return Coincide{voce};
  if (percorsi::verifica_sotto_cartella(destinazione, sorgente)) return DentroSorgente{voce};
  if (percorsi::verifica_sotto_cartella(sorgente, destinazione)) return SorgenteDentro{voce};
  return std::nullopt;
}

}  // namespace

bool is_cartella_di_sistema(std::string_view percorso, percorsi::Regole regole) {
  auto componenti = percorsi::filtra_per_appartenenza(percorso, regole);
  for (const auto& c : componenti) {
    for (auto nome : NOMI_PROTETTI) {
      if (c == nome) return true;
    }
  }
  return sistema::protetto_dalla_piattaforma(componenti);
}

ConflittoDestinazione verifica_destinazione(const std::vector<std::string>& sorgenti,
                                            std::string_view destinazione,
                                            const std::optional<std::string>& desktop,
                                            bool tutto_il_pc) {
  std::string dest(unicode::rifila(destinazione));
  if (dest.empty()) return Nessuno{};
  std::string dest_norm = percorsi::normalizza_lessicale(dest);
  if (desktop && (percorsi::stesso_percorso(dest, *desktop) ||
                  percorsi::stesso_percorso(dest_norm, percorsi::normalizza_lessicale(*desktop)))) {
    return Desktop{};
  }
  if (tutto_il_pc || sorgenti.empty()) return Nessuno{};
  for (const auto& voce : sorgenti) {
    std::string sorgente(unicode::rifila(voce));
    if (sorgente.empty()) continue;
    // The forms as written decide first; the lexically normalised forms catch "." and "..".
    if (auto r = confronta(dest, sorgente, voce)) return *r;
    if (auto r = confronta(dest_norm, percorsi::normalizza_lessicale(sorgente), voce)) return *r;
  }
  return Nessuno{};
}

}  // namespace velmasta::records
