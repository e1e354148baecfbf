#pragma once

// The restart after an update: the program file that this process was started from, run
// afresh in this same process with the same arguments.

#include <filesystem>
#include <string>
#include <vector>

#include "base/esito.hpp"

namespace velmasta::aggiornamento {

struct AvvioProgramma {
  std::filesystem::path programma;
  std::vector<std::string> argomenti;  // argv, the program's name first
};

// The running program's file and arguments. Read at start-up, before any install: afterwards
// /proc/self/exe names the replaced file.
Esito<AvvioProgramma> avvio_del_processo();

// Returns only when the program could not be started.
Esito<void> riavvia(const AvvioProgramma& avvio);

}  // namespace velmasta::aggiornamento
