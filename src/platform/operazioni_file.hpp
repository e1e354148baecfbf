#pragma once

// The file-system calls that move a user's files, behind one interface so that tests can fail
// any of them, or change the disk between two of them, without touching the code that moves.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <string>

namespace velmasta::fs {

namespace stdfs = std::filesystem;

// The kinds of call, as the fake counts and fails them.
enum class Chiamata {
  Stato,             // stat, lstat, fstat
  Rinomina,          // rename that never replaces (RENAME_NOREPLACE)
  RinominaSemplice,  // plain rename, used only after a check where nothing else works
  Collega,           // hard link
  Elimina,           // unlink
  Crea,              // exclusive creation of a new file
  Apri,              // opening a file for reading or a folder
  CreaCartella,      // mkdir
  RimuoviCartella,   // rmdir
  Leggi,
  Scrivi,
  Sincronizza,  // fsync
  Attributi,    // times and permission bits of an open file
  Chiudi,
};

enum class TipoVoce { File, Cartella, Collegamento, Altro };

struct Metadati {
  TipoVoce tipo = TipoVoce::Altro;
  std::uint64_t dimensione = 0;
  timespec accesso{};
  timespec modifica{};
  timespec cambio{};           // the last change of contents or metadata, which nobody can set
  std::uint32_t permessi = 0;  // the permission bits only
  std::uint64_t volume = 0;
  std::uint64_t inode = 0;
  std::uint32_t proprietario = 0;  // the owner's user id
};

// A call's value, or the error number (errno) of the failed call.
template <class T>
using EsitoOs = std::expected<T, int>;

inline std::unexpected<int> errore_numero(int numero) { return std::unexpected<int>(numero); }

class OperazioniFile {
 public:
  virtual ~OperazioniFile() = default;

  virtual EsitoOs<Metadati> stato(const stdfs::path& p, bool segui_collegamenti) = 0;
  virtual EsitoOs<Metadati> stato_aperto(int fd) = 0;

  virtual EsitoOs<void> rinomina_senza_sostituire(const stdfs::path& da, const stdfs::path& a) = 0;
  virtual EsitoOs<void> rinomina(const stdfs::path& da, const stdfs::path& a) = 0;
  virtual EsitoOs<void> collega(const stdfs::path& da, const stdfs::path& a) = 0;
  virtual EsitoOs<void> elimina(const stdfs::path& p) = 0;

  // A new file that did not exist, never reached through a link, for writing only.
  virtual EsitoOs<int> crea_esclusivo(const stdfs::path& p) = 0;
  // Never blocks on a FIFO or a device: the caller checks what it opened.
  virtual EsitoOs<int> apri_lettura(const stdfs::path& p) = 0;
  // A folder, following links on the way.
  virtual EsitoOs<int> apri_cartella(const stdfs::path& p) = 0;
  // The entry `nome` of an open folder, only when it is a folder itself and not a link.
  virtual EsitoOs<int> apri_sottocartella(int cartella, const std::string& nome) = 0;

  virtual EsitoOs<void> crea_cartella(const stdfs::path& p) = 0;
  virtual EsitoOs<void> crea_sottocartella(int cartella, const std::string& nome) = 0;
  virtual EsitoOs<void> rimuovi_cartella(const stdfs::path& p) = 0;

  virtual EsitoOs<std::size_t> leggi(int fd, char* dati, std::size_t quanti) = 0;
  virtual EsitoOs<std::size_t> scrivi(int fd, const char* dati, std::size_t quanti) = 0;
  virtual EsitoOs<void> sincronizza(int fd) = 0;
  virtual EsitoOs<void> imposta_tempi(int fd, timespec accesso, timespec modifica) = 0;
  virtual EsitoOs<void> imposta_permessi(int fd, std::uint32_t permessi) = 0;
  virtual EsitoOs<void> chiudi(int fd) = 0;
};

// The operating system's calls.
OperazioniFile& operazioni_di_sistema();

// Closes the descriptor when it goes out of scope, unless closed before.
class DescrittoreAperto {
 public:
  DescrittoreAperto(OperazioniFile& ops, int fd) : ops_(ops), fd_(fd) {}
  DescrittoreAperto(const DescrittoreAperto&) = delete;
  DescrittoreAperto& operator=(const DescrittoreAperto&) = delete;
  ~DescrittoreAperto() {
    if (fd_ >= 0) (void)ops_.chiudi(fd_);
  }
  int get() const { return fd_; }
  EsitoOs<void> chiudi() {
    int fd = fd_;
    fd_ = -1;
    return ops_.chiudi(fd);
  }

 private:
  OperazioniFile& ops_;
  int fd_;
};

}  // namespace velmasta::fs
