#include "aggiornamento/installazione.hpp"

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "platform/file.hpp"

namespace velmasta::aggiornamento {

namespace {

std::string suffisso_casuale() {
  std::random_device caso;
  char testo[9];
  std::snprintf(testo, sizeof testo, "%08x", static_cast<unsigned>(caso()));
  return testo;
}

std::string testo_errore(std::string_view cosa, const std::filesystem::path& p, int numero) {
  return std::string(cosa) + " " + fs::testo_percorso(p) + ": " + fs::errore_os(numero);
}

}  // namespace

Esito<FileScaricato> FileScaricato::crea_accanto(const std::filesystem::path& programma,
                                                 fs::OperazioniFile& ops) {
  for (int tentativo = 0;; ++tentativo) {
    std::filesystem::path p = programma;
    p += ".aggiornamento-" + suffisso_casuale();
    auto fd = ops.crea_esclusivo(p);
    if (fd) return FileScaricato(ops, std::move(p), *fd);
    if (fd.error() != EEXIST || tentativo == 9) {
      return errore(testo_errore("impossibile creare", p, fd.error()));
    }
  }
}

FileScaricato::FileScaricato(FileScaricato&& altro) noexcept
    : ops_(altro.ops_), percorso_(std::move(altro.percorso_)), fd_(altro.fd_) {
  altro.percorso_.clear();
  altro.fd_ = -1;
}

FileScaricato::~FileScaricato() {
  rilascia();
  if (!percorso_.empty()) (void)ops_->elimina(percorso_);
}

void FileScaricato::rilascia() {
  if (fd_ >= 0) (void)ops_->chiudi(fd_);
  fd_ = -1;
}

Esito<void> FileScaricato::scrivi(std::string_view pezzo) {
  while (!pezzo.empty()) {
    auto n = ops_->scrivi(fd_, pezzo.data(), pezzo.size());
    if (!n) return errore(testo_errore("impossibile scrivere", percorso_, n.error()));
    pezzo.remove_prefix(*n);
  }
  return {};
}

Esito<void> FileScaricato::completa() {
  if (auto r = ops_->sincronizza(fd_); !r) {
    return errore(testo_errore("impossibile scrivere", percorso_, r.error()));
  }
  return {};
}

Esito<void> FileScaricato::installa(const std::filesystem::path& programma) {
  auto m = ops_->stato(programma, true);
  if (!m) return errore(testo_errore("impossibile leggere", programma, m.error()));
  if (auto r = ops_->imposta_permessi(fd_, m->permessi); !r) {
    return errore(testo_errore("impossibile preparare", percorso_, r.error()));
  }
  if (auto r = ops_->sincronizza(fd_); !r) {
    return errore(testo_errore("impossibile scrivere", percorso_, r.error()));
  }
  rilascia();
  if (auto r = ops_->rinomina(percorso_, programma); !r) {
    return errore(testo_errore("impossibile sostituire", programma, r.error()));
  }
  percorso_.clear();
  // The rename is durable only once the folder's entries are on disk; the program file is
  // whole either way, so a failure here is not reported as a failed install.
  (void)fs::sincronizza_cartella(programma.parent_path());
  return {};
}

}  // namespace velmasta::aggiornamento
