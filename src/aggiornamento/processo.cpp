#include "aggiornamento/processo.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file.hpp"

namespace velmasta::aggiornamento {

Esito<AvvioProgramma> avvio_del_processo(int argc, const char* const* argv) {
  std::error_code ec;
  auto programma = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return errore("percorso del programma illeggibile: " + ec.message());
  AvvioProgramma avvio{std::move(programma), {}};
  for (int i = 0; i < argc; ++i) avvio.argomenti.emplace_back(argv[i]);
  return avvio;
}

Esito<void> riavvia(const AvvioProgramma& avvio) {
  std::vector<char*> argv;
  for (const auto& a : avvio.argomenti) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // What was written but not yet flushed would be lost with the old image.
  std::fflush(nullptr);
  ::execv(avvio.programma.c_str(), argv.data());
  const int numero = errno;
  return errore("impossibile riavviare " + fs::testo_percorso(avvio.programma) + ": " +
                fs::errore_os(numero));
}

}  // namespace velmasta::aggiornamento
