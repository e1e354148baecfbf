#pragma once

// The two commands that change the user's files: the run of a reviewed plan and the undo of
// the newest run.

#include "lib/comandi.hpp"
#include "organizer/piano.hpp"

namespace velmasta::lib {

Risposta esegui_piano(const Applicazione& app, const organizer::PianoVelmasto& piano);
Risposta annulla_ultimo(const Applicazione& app);

}  // namespace velmasta::lib
