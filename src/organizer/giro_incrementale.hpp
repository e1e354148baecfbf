#pragma once

// The incremental organising pass: new files in the sources go into the structure already in
// use, by name and then by content, with no new design.

#include "base/esito.hpp"
#include "organizer/esecuzione.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::organizer {

// One pass. The empty result (nothing moved, no failure, no run identifier) when another
// moving operation is under way or there is nothing to do. Fails with the last model request's
// error when files were offered to the model and not one request was answered; then nothing
// moves. The moves go through `ops`.
Esito<EsitoEsecuzione> giro_incrementale(const Applicazione& app,
                                         fs::OperazioniFile& ops = fs::operazioni_di_sistema());

}  // namespace velmasta::organizer
