/*
 * Answers the settings, notification, watch, profile and start-at-login commands, mostly by
 * passing the records layer's result through the reply helpers. Storing the folders or the watch
 * switch restarts the folder watch, but only when the store succeeded. The onboarding check reads
 * the structure, the profile and the settings together. The start-at-login commands go through a
 * helper that answers with an error while the platform provides no such facility.
 */
#include "lib/comandi_impostazioni.hpp"

#include "base/unicode.hpp"
#include "lib/risposte.hpp"
#include "organizer/file_piano.hpp"
#include "sorveglianza/avvio.hpp"

namespace velmasta::lib {

namespace {

constexpr const char* AVVIO_ASSENTE = "avvio all'accesso non disponibile";

// The return type follows the facility's own, so an empty facility yields an error of the same
// kind as a real answer.
template <class F>
auto chiedi_avvio(const F& facolta) -> decltype(facolta()) {
  if (!facolta) return errore(AVVIO_ASSENTE);
  return facolta();
}

}  // namespace

Risposta carica_impostazioni(const Applicazione& app) {
  return risposta(records::leggi_impostazioni_app(app), records::impostazioni_in_json);
}

Risposta salva_cartelle(const Applicazione& app, const records::Impostazioni& impostazioni) {
  auto scritto = records::valida_e_salva_cartelle(app, impostazioni);
  // A failed store leaves the running watch as it was.
  if (scritto) sorveglianza::avvia_sorveglianza(app);
  return risposta(scritto);
}

Risposta stato_notifiche(const Applicazione& app) {
  return risposta(records::leggi_notifiche_attive(app));
}

Risposta imposta_notifiche(const Applicazione& app, const bool& attive) {
  return nulla(records::salva_notifiche_attive(app, attive));
}

Risposta stato_sorveglianza(const Applicazione& app) {
  return risposta(records::leggi_sorveglianza_attiva(app));
}

Risposta cambia_sorveglianza(const Applicazione& app, const bool& attiva) {
  auto salvato = records::salva_sorveglianza_attiva(app, attiva);
  // Restarting after a successful store lets the watch pick up the new switch, whether it was
  // turned on or off.
  if (salvato) sorveglianza::avvia_sorveglianza(app);
  return nulla(salvato);
}

Risposta load_profile(const Applicazione& app) {
  auto profilo = records::leggi_profilo_app(app);
  if (!profilo) return errore(profilo.error());
  return records::serializza_profilo(*profilo);
}

Risposta save_profile(const Applicazione& app, const records::ProfiloUtente& profilo) {
  return risposta(records::salva_profilo(app, profilo));
}

Risposta onboarding_completo(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  // Any failure to load the structure counts as no structure here and is not reported.
  bool struttura = organizer::carica_struttura(*dati).has_value();
  // Read even without a structure, so that a damaged file is reported all the same.
  auto profilo = records::leggi_profilo(*dati);
  if (!profilo) return errore(profilo.error());
  auto impostazioni = records::leggi_impostazioni(*dati);
  if (!impostazioni) return errore(impostazioni.error());
  // For example, a destination made only of spaces leaves onboarding incomplete even with a stored
  // structure and profile.
  bool completo =
      struttura && profilo->has_value() && !unicode::vuoto_o_bianco(impostazioni->destinazione);
  return compatta(completo);
}

Risposta abilita_autostart(const Applicazione& app) {
  return nulla(chiedi_avvio(app.avvio_al_login.abilita));
}

Risposta disabilita_autostart(const Applicazione& app) {
  return nulla(chiedi_avvio(app.avvio_al_login.disabilita));
}

Risposta stato_autostart(const Applicazione& app) {
  return risposta(chiedi_avvio(app.avvio_al_login.abilitato));
}

}  // namespace velmasta::lib
