#include "aggiornamento/processo.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file.hpp"

namespace velmasta::aggiornamento {

Esito<AvvioProgramma> avvio_del_processo() {
  std::error_code ec;
  auto programma = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return errore("percorso del programma illeggibile: " + ec.message());
  // The arguments as the process received them, each ended by a NUL.
  auto riga = fs::leggi_se_presente("/proc/self/cmdline");
  if (!riga || !*riga) return errore("argomenti del programma illeggibili");
  AvvioProgramma avvio{std::move(programma), {}};
  std::string_view resto = **riga;
  while (!resto.empty()) {
    auto fine = resto.find('\0');
    avvio.argomenti.emplace_back(resto.substr(0, fine));
    if (fine == std::string_view::npos) break;
    resto.remove_prefix(fine + 1);
  }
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
