#pragma once

// The running instance on the session bus: a second launch asks it to show its window.

#include "shell/contesto.hpp"

namespace velmasta::shell {

// Takes the bus name (only once the instance lock is held, so the lock decides) and answers
// "Mostra" by presenting the window.
void pubblica_istanza(ContestoShell& shell);

// A second launch: asks the running instance to show its window; any failure is ignored.
void chiedi_di_mostrare();

}  // namespace velmasta::shell
