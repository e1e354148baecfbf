#pragma once

// Whether the folder watch really runs, and why not.

#include "lib/comandi.hpp"

namespace velmasta::lib {

Risposta stato_sorveglianza_reale(const Applicazione& app);

}  // namespace velmasta::lib
