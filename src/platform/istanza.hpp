#pragma once

// One program per user: the first instance holds an exclusive lock on "velmasta.lock" in the
// data folder for its whole life. Two instances would both move files and both write the
// journal, and the second's recovery would fold the first's live run line journal.

#include <filesystem>

#include "base/esito.hpp"

namespace velmasta::istanza {

enum class Blocco {
  preso,     // this process holds the lock until it ends
  occupato,  // another process holds it
};

// Creates the data folder when needed and takes the lock without waiting. The descriptor is
// close-on-exec (a restarted program takes the lock again) and is never closed: the lock ends
// with the process. The error is the file system's text.
Esito<Blocco> prendi_blocco_istanza(const std::filesystem::path& cartella_dati);

}  // namespace velmasta::istanza
