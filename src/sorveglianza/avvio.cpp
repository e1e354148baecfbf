/*
 * Decides whether the folder watch runs, and starts it again. avvia_sorveglianza takes the
 * SorveglianzaState lock and calls avvia. avvia always drops the current watch first, then reads
 * the settings and checks them: the switch, in_conflitto, the valid sources,
 * controlla_prerequisiti_sorveglianza and the whole-computer flag. Only then does it start the
 * watcher. controlla_prerequisiti_sorveglianza also serves on its own, giving a numeric readiness
 * code from the stored files.
 */
#include "sorveglianza/avvio.hpp"

#include <iostream>
#include <mutex>
#include <string>
#include <variant>

#include "base/unicode.hpp"
#include "organizer/file_piano.hpp"
#include "organizer/routine_shell.hpp"
#include "platform/file.hpp"
#include "records/destinazione.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::sorveglianza {

namespace stdfs = std::filesystem;

namespace {

// Any verdict other than records::Nessuno counts as a conflict; a missing desktop is passed as no
// text.
bool in_conflitto(const records::Impostazioni& imp, const std::optional<stdfs::path>& desktop) {
  std::optional<std::string> testo;
  if (desktop) testo = fs::testo_percorso(*desktop);
  auto c =
      records::verifica_destinazione_reale(imp.sorgenti, imp.destinazione, testo, imp.tutto_il_pc);
  return !std::holds_alternative<records::Nessuno>(c);
}

// The separator goes only between items: {"a","b"} gives "a, b", and an empty list gives an empty
// string.
std::string unisci(const std::vector<std::string>& testi, const std::string& separatore) {
  std::string out;
  for (const auto& t : testi) {
    if (!out.empty()) out += separatore;
    out += t;
  }
  return out;
}

void avvia(const Applicazione& app, SorveglianzaState& s) {
  // A call is a stop followed by an optional start: every return below leaves no watch.
  s.sorveglianza.reset();
  auto dati = app.cartella_dati();
  if (!dati) return;
  auto imp = records::leggi_impostazioni(*dati);
  if (!imp || !imp->sorveglianza) return;
  std::optional<stdfs::path> desktop;
  if (app.cartella_desktop) desktop = app.cartella_desktop();
  bool conflitto = in_conflitto(*imp, desktop);
  auto cartelle = organizer::raccogli_cartelle_valide(imp->sorgenti);
  auto codice = controlla_prerequisiti_sorveglianza(*dati, desktop);
  // The start needs all of these at once. A blank source list, a conflict, a non-zero prerequisite
  // code or the whole-computer flag each leave no watch.
  if (cartelle.empty() || conflitto || codice != 0 || imp->tutto_il_pc) return;

  // The destination is trimmed before it becomes a path, because the watch skips everything at or
  // under that path.
  stdfs::path destinazione(std::string(unicode::rifila(imp->destinazione)));
  auto avviata = avvia_osservatore_cartelle(organizer::percorsi_in_testo_2(cartelle), destinazione,
                                            {ATTESA_STABILE, ATTESA_QUIETE}, app);
  if (!avviata) {
    std::cerr << "sorveglianza non avviata: " + avviata.error() + "\n";
    return;
  }
  // Refused sources are only reported; the watch still runs on the folders it could see.
  if (auto perse = avviata->non_raggiungibili(); !perse.empty()) {
    std::cerr << "sorveglianza: cartelle non raggiungibili: " +
                     unisci(organizer::cartelle_non_raggiungibili(perse), ", ") + "\n";
  }
  // Only a watch that actually started is stored.
  s.sorveglianza.emplace(std::move(*avviata));
}

}  // namespace

void avvia_sorveglianza(const Applicazione& app) {
  try {
    auto s = stato_sorveglianza(app);
    // The lock is held across the whole stop-and-start, so two calls cannot interleave their
    // starts.
    std::lock_guard blocco(s->mutex);
    avvia(app, *s);
  } catch (...) {
    // Nothing reaches the caller; the watch simply does not run.
  }
}

std::uint8_t controlla_prerequisiti_sorveglianza(const stdfs::path& cartella_dati,
                                                 const std::optional<stdfs::path>& desktop) {
  auto struttura = organizer::carica_struttura(cartella_dati);
  auto profilo = records::leggi_profilo(cartella_dati);
  bool ha_profilo = profilo && profilo->has_value();
  auto imp = records::leggi_impostazioni(cartella_dati);
  std::string destinazione;
  bool conflitto = false;
  if (imp) {
    conflitto = in_conflitto(*imp, desktop);
    destinazione = unicode::rifila(imp->destinazione);
  }
  // Code 1 takes precedence. When the settings cannot be read the destination stays empty, so the
  // result is 1 even if a profile and a structure exist.
  if (!ha_profilo || !struttura || destinazione.empty()) return 1;
  // The comparison is case-sensitive: a settings destination of " /x " trims to "/x", which
  // differs from a structure's "/X", so the code is 2.
  if (unicode::rifila(struttura->destinazione) != destinazione) return 2;
  // A conflict is tested last, so a destination that changed and also conflicts gives 2.
  if (conflitto) return 3;
  return 0;
}

}  // namespace velmasta::sorveglianza
