#pragma once

// What an organising pass did, told in a desktop notification. Here, below the command layer,
// so that both the watcher thread and the commands and background passes of src/lib reach it;
// every notification goes through records::invia_notifica, the one gate on the `notifiche`
// setting.

#include <optional>
#include <string>

#include "base/esito.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::sorveglianza {

// The summary of a pass; nothing when it moved nothing and nothing failed.
std::optional<std::string> testo_spostati(const organizer::EsitoEsecuzione& esito);

// Shows the summary of a pass, when there is one.
void notifica_spostati(const Applicazione& app, const organizer::EsitoEsecuzione& esito);

// The outcome of a background pass (the watch's, the tray's): the summary of a pass that
// succeeded, "Velmasta non è riuscito a completare il giro. {}" for one that failed.
void notifica_giro(const Applicazione& app, const Esito<organizer::EsitoEsecuzione>& esito);

}  // namespace velmasta::sorveglianza
