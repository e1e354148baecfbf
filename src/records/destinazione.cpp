/*
 * Decides whether a folder counts as a protected system folder, and whether a chosen destination
 * clashes with the Desktop or with any source folder. The text test compares the trimmed paths
 * both as written and lexically normalised, and the first source that clashes decides the result.
 * The real test runs the text test first. Only when that finds nothing does it rerun the same test
 * on link-resolved paths. It then maps each resolved source back to the entry the user wrote, so
 * the result names what was typed.
 */
#include "records/destinazione.hpp"

#include <array>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "platform/identita.hpp"
#include "platform/sistema.hpp"

namespace velmasta::records {

namespace {

// Matched by exact equality against each whole component, not as a prefix, which is why "program
// files (x86)" needs its own entry next to "program files".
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

bool nome_protetto(const std::vector<std::string>& componenti) {
  for (const auto& c : componenti) {
    for (auto nome : NOMI_PROTETTI) {
      if (c == nome) return true;
    }
  }
  return false;
}

// Equality is tested before containment, so two paths naming the same folder are reported as
// Coincide and never as one inside the other; the argument order of the two containment tests
// decides which of DentroSorgente and SorgenteDentro comes back.
std::optional<ConflittoDestinazione> confronta(const std::string& destinazione,
                                               const std::string& sorgente,
                                               const std::string& voce) {
  if (percorsi::stesso_percorso(sorgente, destinazione)) return Coincide{voce};
  if (percorsi::verifica_sotto_cartella(destinazione, sorgente)) return DentroSorgente{voce};
  if (percorsi::verifica_sotto_cartella(sorgente, destinazione)) return SorgenteDentro{voce};
  return std::nullopt;
}

// The real path of a trimmed entry, or the empty text, which every test passes over.
std::string reale(std::string_view voce) {
  std::string_view rifilata = unicode::rifila(voce);
  if (rifilata.empty() || unicode::ha_carattere_di_controllo(rifilata)) return {};
  // A path that cannot be resolved also yields the empty text, which verifica_destinazione then
  // skips as a blank source or, for the destination, answers with Nessuno.
  return fs::percorso_reale(rifilata).value_or("");
}

// The entry as written that stands in the result in place of its real path: the first one with
// that real path, which is the one the test met first.
ConflittoDestinazione con_la_voce(ConflittoDestinazione c, const std::vector<std::string>& reali,
                                  const std::vector<std::string>& sorgenti) {
  // Search by index, relying on reali and sorgenti being parallel: reali[i] is the resolved form
  // of sorgenti[i]. Example: sources {"a", "b"} both resolving to "/x" map "/x" back to "a". A
  // value with no match comes back unchanged.
  auto voce = [&](const std::string& r) {
    for (std::size_t i = 0; i < reali.size(); ++i) {
      if (reali[i] == r) return sorgenti[i];
    }
    return r;
  };
  if (auto* d = std::get_if<DentroSorgente>(&c)) return DentroSorgente{voce(d->sorgente)};
  if (auto* s = std::get_if<SorgenteDentro>(&c)) return SorgenteDentro{voce(s->sorgente)};
  if (auto* k = std::get_if<Coincide>(&c)) return Coincide{voce(k->sorgente)};
  // Desktop and Nessuno carry no entry and pass through as they are.
  return c;
}

}  // namespace

bool is_cartella_di_sistema(std::string_view percorso, percorsi::Regole regole) {
  // The components depend on the rules given, so the same text can split differently when read as
  // a disk path and as typed text.
  auto componenti = percorsi::filtra_per_appartenenza(percorso, regole);
  return nome_protetto(componenti) || sistema::protetto_dalla_piattaforma(componenti);
}

// Identical to the overload above except that the platform part comes from the caller's zones.
bool is_cartella_di_sistema(std::string_view percorso, percorsi::Regole regole,
                            const sistema::ZoneProtette& zone) {
  auto componenti = percorsi::filtra_per_appartenenza(percorso, regole);
  return nome_protetto(componenti) || zone.protegge(componenti);
}

ConflittoDestinazione verifica_destinazione(const std::vector<std::string>& sorgenti,
                                            std::string_view destinazione,
                                            const std::optional<std::string>& desktop,
                                            bool tutto_il_pc) {
  // Trimmed first, so a destination of only spaces counts as no destination and gives Nessuno
  // rather than a clash.
  std::string dest(unicode::rifila(destinazione));
  if (dest.empty()) return Nessuno{};
  std::string dest_norm = percorsi::normalizza_lessicale(dest);
  // The Desktop is compared both as written and normalised, so a spelling with "." or ".."
  // segments that leads to the Desktop still matches.
  if (desktop && (percorsi::stesso_percorso(dest, *desktop) ||
                  percorsi::stesso_percorso(dest_norm, percorsi::normalizza_lessicale(*desktop)))) {
    return Desktop{};
  }
  // The Desktop test comes before this exit, so the Desktop is refused even when the whole
  // computer is scanned; with no sources there is nothing else to clash with.
  if (tutto_il_pc || sorgenti.empty()) return Nessuno{};
  for (const auto& voce : sorgenti) {
    std::string sorgente(unicode::rifila(voce));
    // Blank entries are passed over, and with them resolved entries that came back empty.
    if (sorgente.empty()) continue;
    // The forms as written decide first; the lexically normalised forms catch "." and "..".
    if (auto r = confronta(dest, sorgente, voce)) return *r;
    if (auto r = confronta(dest_norm, percorsi::normalizza_lessicale(sorgente), voce)) return *r;
  }
  return Nessuno{};
}

ConflittoDestinazione verifica_destinazione_reale(const std::vector<std::string>& sorgenti,
                                                  std::string_view destinazione,
                                                  const std::optional<std::string>& desktop,
                                                  bool tutto_il_pc) {
  // A clash already visible in the typed text wins before any link is resolved.
  auto sul_testo = verifica_destinazione(sorgenti, destinazione, desktop, tutto_il_pc);
  if (!std::holds_alternative<Nessuno>(sul_testo)) return sul_testo;
  std::string dest = reale(destinazione);
  // An unresolvable destination leaves the text result, which at this point is always Nessuno.
  if (dest.empty()) return sul_testo;
  std::optional<std::string> desktop_reale;
  if (desktop) {
    // A Desktop that cannot be resolved is left out of the real test rather than compared as empty
    // text.
    if (std::string d = reale(*desktop); !d.empty()) desktop_reale = std::move(d);
  }
  std::vector<std::string> reali;
  reali.reserve(sorgenti.size());
  // One resolved entry per source at the same index, even when it is empty, so con_la_voce can map
  // results back by position.
  for (const auto& voce : sorgenti) reali.push_back(reale(voce));
  return con_la_voce(verifica_destinazione(reali, dest, desktop_reale, tutto_il_pc), reali,
                     sorgenti);
}

}  // namespace velmasta::records
