#include "lib/comandi.hpp"

namespace velmasta::lib {

// Placeholder until the table exists: no command is known yet.
bool gestisci_comando(const Applicazione&, const std::string&, const json::Valore&, Rispondi) {
  return false;
}

void accoda_sul_thread_comandi(std::function<void()> lavoro) { lavoro(); }

}  // namespace velmasta::lib
