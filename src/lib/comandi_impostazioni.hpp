#pragma once

// The settings, profile and start-at-login commands.

#include "lib/comandi.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"

namespace velmasta::lib {

Risposta carica_impostazioni(const Applicazione& app);
// Stores the folder choice, then restarts the folder watch.
Risposta salva_cartelle(const Applicazione& app, const records::Impostazioni& impostazioni);
Risposta stato_notifiche(const Applicazione& app);
Risposta imposta_notifiche(const Applicazione& app, const bool& attive);
Risposta stato_sorveglianza(const Applicazione& app);
// Stores the watch switch, then restarts or stops the folder watch.
Risposta cambia_sorveglianza(const Applicazione& app, const bool& attiva);
Risposta load_profile(const Applicazione& app);
Risposta save_profile(const Applicazione& app, const records::ProfiloUtente& profilo);
// True once a structure, a profile and a destination are all stored.
Risposta onboarding_completo(const Applicazione& app);
Risposta abilita_autostart(const Applicazione& app);
Risposta disabilita_autostart(const Applicazione& app);
Risposta stato_autostart(const Applicazione& app);

}  // namespace velmasta::lib
