#pragma once

// The file-system calls that move a user's files, behind one interface so that tests can fail
// any of them, or change the disk between two of them, without touching the code that moves.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmasta::fs {

namespace stdfs = std::filesystem;

// The kinds of call, as the fake counts and fails them.
enum class Chiamata {
  Stato,             // stat, lstat, fstat
  Rinomina,          // rename that never replaces (RENAME_NOREPLACE)
  RinominaSemplice,  // plain rename: a store over its old self, or after a check where
                     // nothing else works
  Collega,           // hard link
  Elimina,           // unlink
  Crea,              // exclusive creation of a new file
  Apri,              // opening a file for reading or a folder
  CreaCartella,      // mkdir
  RimuoviCartella,   // rmdir
  Leggi,             // read, pread
  Scrivi,
  Sincronizza,  // fsync
  Attributi,    // times and permission bits of an open file
  Chiudi,
  ApriScrittura,      // opening a file of ours for reading and writing
  ScriviInPosizione,  // pwrite
  Tronca,             // ftruncate
  Blocca,             // flock
  Elenca,             // listing a folder's names
  Marchio,            // what the file system that holds a folder is (see SistemaFile)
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
  // When the inode was made, where the file system keeps it: an inode number given again to
  // a new file comes with another birth time.
  std::optional<timespec> nascita = std::nullopt;
};

// What a start needs to know again of the file system that holds a folder.
struct SistemaFile {
  // What it is known by at every mount, whatever device number it gets then: its own
  // identity, where the platform gives one; empty where it gives none.
  std::string marchio;
  // Whether its files keep their inode numbers from one mount to the next. File systems that
  // have no inodes of their own (FAT, exFAT) number them afresh as they load them.
  bool inode_stabili = false;
  bool operator==(const SistemaFile&) const = default;
};

// A call's value, or the error number (errno) of the failed call.
template <class T>
using EsitoOs = std::expected<T, int>;

inline std::unexpected<int> errore_numero(int numero) { return std::unexpected<int>(numero); }

// Where a call acts: a path (relative ones from the working folder), or a name inside a folder
// that is already open, so that no link on the way to that folder can be met again.
struct Luogo {
  int cartella = AT_FDCWD;
  stdfs::path nome;

  Luogo(const stdfs::path& percorso) : nome(percorso) {}  // NOLINT: a path is a place
  Luogo(const std::string& percorso) : nome(percorso) {}  // NOLINT
  Luogo(const char* percorso) : nome(percorso) {}         // NOLINT
  Luogo(int aperta, stdfs::path nome_dentro) : cartella(aperta), nome(std::move(nome_dentro)) {}
};

// The modes of what the program makes: its own files are private to the user; what it makes
// for the user elsewhere keeps the user's umask.
inline constexpr std::uint32_t PERMESSI_PRIVATI = 0600;
inline constexpr std::uint32_t PERMESSI_CARTELLA_PRIVATA = 0700;
inline constexpr std::uint32_t PERMESSI_COMUNI = 0666;
inline constexpr std::uint32_t PERMESSI_CARTELLA_COMUNE = 0777;

// What opening a file for writing may do: only open it, make it when missing, or only make it
// new (EEXIST when the name is taken).
enum class Apertura { Esistente, CreaSeManca, SoloNuova };

class OperazioniFile {
 public:
  virtual ~OperazioniFile() = default;

  virtual EsitoOs<Metadati> stato(const Luogo& p, bool segui_collegamenti) = 0;
  virtual EsitoOs<Metadati> stato_aperto(int fd) = 0;

  virtual EsitoOs<void> rinomina_senza_sostituire(const Luogo& da, const Luogo& a) = 0;
  virtual EsitoOs<void> rinomina(const Luogo& da, const Luogo& a) = 0;
  virtual EsitoOs<void> collega(const Luogo& da, const Luogo& a) = 0;
  virtual EsitoOs<void> elimina(const Luogo& p) = 0;

  // A new file that did not exist, never reached through a link, for writing only.
  virtual EsitoOs<int> crea_esclusivo(const Luogo& p,
                                      std::uint32_t permessi = PERMESSI_PRIVATI) = 0;
  // Never blocks on a FIFO or a device: the caller checks what it opened. Without
  // `segui_collegamenti`, a link at the place itself is refused (ELOOP).
  virtual EsitoOs<int> apri_lettura(const Luogo& p, bool segui_collegamenti = true) = 0;
  // A file of the program's own for reading and writing, never through a link at the place
  // itself and never truncated.
  virtual EsitoOs<int> apri_scrittura(const Luogo& p, Apertura apertura,
                                      std::uint32_t permessi) = 0;
  // A folder. Without `segui_collegamenti`, only when the place itself is a folder and not a
  // link.
  virtual EsitoOs<int> apri_cartella(const Luogo& p, bool segui_collegamenti = true) = 0;
  // The names in a folder, without "." and "..", in the order the system gives them.
  virtual EsitoOs<std::vector<std::string>> elenca(const Luogo& cartella) = 0;

  virtual EsitoOs<void> crea_cartella(const Luogo& p,
                                      std::uint32_t permessi = PERMESSI_CARTELLA_COMUNE) = 0;
  virtual EsitoOs<void> rimuovi_cartella(const Luogo& p) = 0;

  virtual EsitoOs<std::size_t> leggi(int fd, char* dati, std::size_t quanti) = 0;
  virtual EsitoOs<std::size_t> leggi_in(int fd, char* dati, std::size_t quanti,
                                        std::uint64_t posizione) = 0;
  virtual EsitoOs<std::size_t> scrivi(int fd, const char* dati, std::size_t quanti) = 0;
  virtual EsitoOs<std::size_t> scrivi_in(int fd, const char* dati, std::size_t quanti,
                                         std::uint64_t posizione) = 0;
  virtual EsitoOs<void> tronca(int fd, std::uint64_t lunghezza) = 0;
  virtual EsitoOs<void> sincronizza(int fd) = 0;
  // An exclusive advisory lock, taken without waiting (EWOULDBLOCK: another holds it).
  virtual EsitoOs<void> blocca(int fd) = 0;
  virtual EsitoOs<void> imposta_tempi(int fd, timespec accesso, timespec modifica) = 0;
  virtual EsitoOs<void> imposta_permessi(int fd, std::uint32_t permessi) = 0;
  virtual EsitoOs<void> chiudi(int fd) = 0;
  // The file system that holds the folder `cartella` (a path, or an open folder with an empty
  // name), which lies on device `volume` (a Metadati's `volume`).
  virtual EsitoOs<SistemaFile> sistema_file(const Luogo& cartella, std::uint64_t volume) = 0;
};

// The operating system's calls.
OperazioniFile& operazioni_di_sistema();

// Writes every byte, continuing a partial write.
EsitoOs<void> scrivi_tutto(OperazioniFile& ops, int fd, std::string_view byte);

// Creates the folder with any missing parents, following links; each folder made here gets
// `permessi` (less the umask), one that exists keeps its own.
EsitoOs<void> crea_cartelle_mancanti(OperazioniFile& ops, const stdfs::path& cartella,
                                     std::uint32_t permessi = PERMESSI_CARTELLA_COMUNE);

// Flushes a folder's entry list to disk.
EsitoOs<void> sincronizza_cartella(OperazioniFile& ops, const Luogo& cartella);

// Closes the descriptor when it goes out of scope, unless closed before.
class DescrittoreAperto {
 public:
  DescrittoreAperto(OperazioniFile& ops, int fd) : ops_(&ops), fd_(fd) {}
  DescrittoreAperto(DescrittoreAperto&& altro) noexcept
      : ops_(altro.ops_), fd_(std::exchange(altro.fd_, -1)) {}
  DescrittoreAperto& operator=(DescrittoreAperto&& altro) noexcept {
    if (this != &altro) {
      if (fd_ >= 0) (void)ops_->chiudi(fd_);
      ops_ = altro.ops_;
      fd_ = std::exchange(altro.fd_, -1);
    }
    return *this;
  }
  DescrittoreAperto(const DescrittoreAperto&) = delete;
  DescrittoreAperto& operator=(const DescrittoreAperto&) = delete;
  ~DescrittoreAperto() {
    if (fd_ >= 0) (void)ops_->chiudi(fd_);
  }
  int get() const { return fd_; }
  OperazioniFile& ops() const { return *ops_; }
  EsitoOs<void> chiudi() {
    int fd = std::exchange(fd_, -1);
    return ops_->chiudi(fd);
  }

 private:
  OperazioniFile* ops_;
  int fd_;
};

}  // namespace velmasta::fs
