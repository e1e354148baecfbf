/*
 * Writes an update into a new file beside the program and renames it over the program file, and
 * removes downloads a previous run left behind. All file-system calls go through an
 * fs::OperazioniFile held by pointer, so a FileScaricato must not outlive it. The calls run in the
 * order crea_accanto, scrivi as often as needed, completa, then installa. The destructor closes
 * the descriptor and deletes the file unless installa has cleared the path.
 * rimuovi_scaricamenti_rimasti recognises leftovers by the same name pattern that crea_accanto
 * gives.
 */
#include "aggiornamento/installazione.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file.hpp"

namespace velmasta::aggiornamento {

namespace {

// A download is named "<program file>.aggiornamento-" and eight lower-case hex digits.
constexpr std::string_view SEGNO = ".aggiornamento-";
constexpr std::size_t CIFRE = 8;

std::string suffisso_casuale() {
  std::random_device caso;
  char testo[CIFRE + 1];
  // The random value is printed as zero-padded lower-case hex: 0x1a2b gives "00001a2b"; the buffer
  // holds the digits plus the NUL.
  std::snprintf(testo, sizeof testo, "%08x", static_cast<unsigned>(caso()));
  return testo;
}

// With programma "velmasta", "velmasta.aggiornamento-00001a2b" matches, while "...-00001A2B"
// (upper case) and "...-1a2b" (too short) do not.
bool nome_di_scaricamento(std::string_view nome, std::string_view programma) {
  if (!nome.starts_with(programma)) return false;
  nome.remove_prefix(programma.size());
  if (!nome.starts_with(SEGNO)) return false;
  nome.remove_prefix(SEGNO.size());
  return nome.size() == CIFRE && std::all_of(nome.begin(), nome.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

std::string testo_errore(std::string_view cosa, const std::filesystem::path& p, int numero) {
  return std::string(cosa) + " " + fs::testo_percorso(p) + ": " + fs::errore_os(numero);
}

}  // namespace

Esito<FileScaricato> FileScaricato::crea_accanto(const std::filesystem::path& programma,
                                                 fs::OperazioniFile& ops) {
  // Only EEXIST, a name already taken, leads to another try, for at most ten tries (tentativo 0 to
  // 9); any other error ends at once.
  for (int tentativo = 0;; ++tentativo) {
    std::filesystem::path p = programma;
    p += std::string(SEGNO) + suffisso_casuale();
    // Creating exclusively means an existing file, or a link put in its place, is never opened or
    // overwritten.
    auto fd = ops.crea_esclusivo(p);
    if (fd) return FileScaricato(ops, std::move(p), *fd);
    if (fd.error() != EEXIST || tentativo == 9) {
      return errore(testo_errore("impossibile creare", p, fd.error()));
    }
  }
}

// The source is left with an empty path and fd -1, so its destructor neither closes nor deletes
// anything.
FileScaricato::FileScaricato(FileScaricato&& altro) noexcept
    : ops_(altro.ops_), percorso_(std::move(altro.percorso_)), fd_(altro.fd_) {
  altro.percorso_.clear();
  altro.fd_ = -1;
}

FileScaricato::~FileScaricato() {
  rilascia();
  // An empty path, after a successful install or a move, means there is nothing to delete.
  if (!percorso_.empty()) (void)ops_->elimina(percorso_);
}

// Setting fd_ to -1 makes a second call, as from the destructor after installa, do nothing.
void FileScaricato::rilascia() {
  if (fd_ >= 0) (void)ops_->chiudi(fd_);
  fd_ = -1;
}

Esito<void> FileScaricato::scrivi(std::string_view pezzo) {
  while (!pezzo.empty()) {
    // Writes may be short, so the loop advances by what was written until the whole piece is out.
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
  // Set on the open descriptor before the rename, so the file has the program's permission bits
  // from the moment it takes the program's name.
  if (auto r = ops_->imposta_permessi(fd_, m->permessi); !r) {
    return errore(testo_errore("impossibile preparare", percorso_, r.error()));
  }
  // The data and the new permissions must be on disk before the rename; otherwise a crash could
  // leave the program's name on an incomplete file.
  if (auto r = ops_->sincronizza(fd_); !r) {
    return errore(testo_errore("impossibile scrivere", percorso_, r.error()));
  }
  // Closed before the rename; from here on scrivi and completa have no descriptor to use.
  rilascia();
  if (auto r = ops_->rinomina(percorso_, programma); !r) {
    return errore(testo_errore("impossibile sostituire", programma, r.error()));
  }
  // Cleared so that the destructor does not delete the freshly installed program.
  percorso_.clear();
  // The rename is durable only once the folder's entries are on disk; the program file is
  // whole either way, so a failure here is not reported as a failed install.
  (void)fs::sincronizza_cartella(programma.parent_path());
  return {};
}

std::size_t rimuovi_scaricamenti_rimasti(const std::filesystem::path& programma,
                                         fs::OperazioniFile& ops) {
  const std::string nome = programma.filename().native();
  std::vector<std::filesystem::path> rimasti;
  std::error_code ec;
  // If the folder cannot be opened, ec is set, the loop never runs and nothing is removed.
  std::filesystem::directory_iterator it(programma.parent_path(), ec);
  // Paths are collected first and deleted afterwards, so removing entries does not disturb the
  // directory iteration; any increment error ends the scan.
  for (std::error_code passo; !ec && it != std::filesystem::directory_iterator();
       it.increment(passo)) {
    if (passo) break;
    if (nome_di_scaricamento(it->path().filename().native(), nome)) rimasti.push_back(it->path());
  }
  std::size_t rimossi = 0;
  for (const auto& p : rimasti) {
    // Never through a link, and never another user's file: the folder may be shared.
    auto m = ops.stato(p, false);
    if (!m || m->tipo != fs::TipoVoce::File || m->proprietario != ::geteuid()) continue;
    if (ops.elimina(p)) ++rimossi;
  }
  // Counts only the removals that succeeded.
  return rimossi;
}

}  // namespace velmasta::aggiornamento
