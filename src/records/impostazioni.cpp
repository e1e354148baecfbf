/*
 * Stores the folder settings as JSON and validates a new choice of folders before saving it. Every
 * change reads the whole record, edits it and writes it back. The two switches go through
 * modifica, and the folders go through valida_e_salva_cartelle. The latter keeps the stored
 * switches and refuses a blank, relative, system or clashing destination with a message for the
 * user. The two *_in_uso helpers give the rest of the program only the values it may act on.
 */
#include "records/impostazioni.hpp"

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "records/destinazione.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

std::string destinazione_in_uso(const Impostazioni& impostazioni) {
  std::string_view rifilata = unicode::rifila(impostazioni.destinazione);
  // A control character anywhere in the trimmed destination drops it whole; nothing is cut out of
  // it.
  if (unicode::ha_carattere_di_controllo(rifilata)) return {};
  return std::string(rifilata);
}

std::vector<std::string> sorgenti_in_uso(const Impostazioni& impostazioni) {
  std::vector<std::string> out;
  for (const auto& s : impostazioni.sorgenti) {
    // Entries stay untrimmed and in order; blank entries are kept too and left to each user to
    // skip.
    if (!unicode::ha_carattere_di_controllo(s)) out.push_back(s);
  }
  return out;
}

json::Valore impostazioni_in_json(const Impostazioni& i) {
  json::Valore v = json::Valore::object();
  v["sorgenti"] = i.sorgenti;
  v["tutto_il_pc"] = i.tutto_il_pc;
  v["destinazione"] = i.destinazione;
  v["notifiche"] = i.notifiche;
  v["sorveglianza"] = i.sorveglianza;
  return v;
}

Esito<Impostazioni> impostazioni_da_json(const json::Valore& v) {
  Impostazioni i;
  auto r = json::leggi_oggetto(v, "struct Impostazioni",
                               {{"sorgenti", json::in(i.sorgenti)},
                                {"tutto_il_pc", json::in(i.tutto_il_pc)},
                                {"destinazione", json::in(i.destinazione)},
                                {"notifiche", json::in(i.notifiche), false},
                                {"sorveglianza", json::in(i.sorveglianza), false}});
  if (!r) return errore(r.error());
  return i;
}

Esito<Impostazioni> leggi_impostazioni(const stdfs::path& cartella_dati) {
  auto testo = fs::leggi_testo_se_presente(cartella_dati / FILE_IMPOSTAZIONI);
  if (!testo) return errore(testo.error());
  // A missing file gives the defaults: no sources, an empty destination, the whole-computer flag
  // off and both switches on.
  if (!*testo) return Impostazioni{};
  return json::leggi_testo<Impostazioni>(**testo, impostazioni_da_json);
}

Esito<std::string> scrivi_impostazioni(const stdfs::path& cartella_dati,
                                       const Impostazioni& impostazioni) {
  stdfs::path file = cartella_dati / FILE_IMPOSTAZIONI;
  auto r = fs::scrivi_store(file, json::scrivi_bello(impostazioni_in_json(impostazioni)));
  if (!r) return errore(r.error());
  // The path comes back as text only after the write succeeded.
  return fs::testo_percorso(file);
}

namespace {

template <class F>
Esito<void> modifica(const Applicazione& app, F cambia) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  auto imp = leggi_impostazioni(*dati);
  // A failed read returns before cambia runs, so a damaged file is never overwritten with
  // defaults.
  if (!imp) return errore(imp.error());
  // cambia edits only its own field; everything else is written back as it was read.
  cambia(*imp);
  auto scritto = scrivi_impostazioni(*dati, *imp);
  if (!scritto) return errore(scritto.error());
  return {};
}

// The destination is used trimmed, the sources as stored; a blank source is passed over by
// everyone.
bool con_caratteri_non_ammessi(const Impostazioni& i) {
  // Only the destination is trimmed before the check, as destinazione_in_uso does; a source with a
  // control character refuses the whole save unless it is blank.
  if (unicode::ha_carattere_di_controllo(unicode::rifila(i.destinazione))) return true;
  for (const auto& s : i.sorgenti) {
    if (!unicode::vuoto_o_bianco(s) && unicode::ha_carattere_di_controllo(s)) return true;
  }
  return false;
}

// Any alternative other than the three that carry a source gets the Desktop message, so the caller
// must pass only a real clash, never Nessuno.
std::string testo_rifiuto(const ConflittoDestinazione& c) {
  if (auto* d = std::get_if<DentroSorgente>(&c)) {
    return "La cartella di destinazione non può stare dentro «" + d->sorgente +
           "», che è una cartella sorgente: Velmasta continuerebbe a ritrovare i file che ha "
           "appena sistemato. Scegline una fuori da lì.";
  }
  if (auto* s = std::get_if<SorgenteDentro>(&c)) {
    return "La cartella sorgente «" + s->sorgente +
           "» sta dentro la cartella di destinazione: Velmasta finirebbe per rimescolare i file "
           "che ha già sistemato. Toglila dall'elenco o cambia destinazione.";
  }
  if (auto* k = std::get_if<Coincide>(&c)) {
    return "«" + k->sorgente +
           "» è insieme sorgente e destinazione: Velmasta sposterebbe i file dentro la cartella "
           "da cui li prende. Scegli una destinazione diversa.";
  }
  return "Il Desktop non può essere la cartella di destinazione: Velmasta ci creerebbe sopra le "
         "sue cartelle e ti seppellirebbe la scrivania. Scegline un'altra — il Desktop resta "
         "utilizzabile come sorgente.";
}

}  // namespace

Esito<Impostazioni> leggi_impostazioni_app(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  return leggi_impostazioni(*dati);
}

Esito<bool> leggi_notifiche_attive(const Applicazione& app) {
  auto imp = leggi_impostazioni_app(app);
  if (!imp) return errore(imp.error());
  return imp->notifiche;
}

Esito<bool> leggi_sorveglianza_attiva(const Applicazione& app) {
  auto imp = leggi_impostazioni_app(app);
  if (!imp) return errore(imp.error());
  return imp->sorveglianza;
}

Esito<void> salva_notifiche_attive(const Applicazione& app, bool attive) {
  return modifica(app, [&](Impostazioni& i) { i.notifiche = attive; });
}

Esito<void> salva_sorveglianza_attiva(const Applicazione& app, bool attiva) {
  return modifica(app, [&](Impostazioni& i) { i.sorveglianza = attiva; });
}

Esito<std::string> valida_e_salva_cartelle(const Applicazione& app, const Impostazioni& nuove) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  std::optional<std::string> desktop;
  // Without a Desktop folder, desktop stays empty and only the Desktop test is skipped.
  if (auto d = app.cartella_desktop()) desktop = fs::testo_percorso(*d);
  auto salvate = leggi_impostazioni(*dati);
  if (!salvate) return errore(salvate.error());

  Impostazioni record = nuove;
  // The switches come from the stored record, not from the caller, so saving folders never changes
  // notifications or watching.
  record.notifiche = salvate->notifiche;
  record.sorveglianza = salvate->sorveglianza;

  std::string_view rifilata = unicode::rifila(record.destinazione);
  // Checked on the trimmed text: a destination of spaces counts as none.
  if (rifilata.empty()) return errore("Scegli una cartella di destinazione.");
  if (con_caratteri_non_ammessi(record)) {
    return errore("Percorso non valido: contiene caratteri non ammessi.");
  }
  // A relative destination would land wherever the program happened to start.
  if (!percorsi::is_assoluto(rifilata)) {
    return errore("Scegli una cartella di destinazione con il percorso completo.");
  }
  // Refused before the clash test, so a system folder is rejected even when the whole computer is
  // scanned.
  if (is_cartella_di_sistema(rifilata, percorsi::Regole::Testo)) {
    return errore("La destinazione non può stare in una cartella di sistema.");
  }
  // Passed the untrimmed destination, which verifica_destinazione trims itself; the real test
  // resolves links, so a source reached through a link still clashes.
  auto conflitto = verifica_destinazione_reale(record.sorgenti, record.destinazione, desktop,
                                               record.tutto_il_pc);
  if (!std::holds_alternative<Nessuno>(conflitto)) return errore(testo_rifiuto(conflitto));
  // The record written holds the destination as given, untrimmed; its users trim it through
  // destinazione_in_uso.
  return scrivi_impostazioni(*dati, record);
}

}  // namespace velmasta::records
