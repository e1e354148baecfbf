#include "platform/operazioni_file.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace velmasta::fs {

namespace {

EsitoOs<void> da_ritorno(int r) {
  if (r != 0) return errore_numero(errno);
  return {};
}

EsitoOs<int> da_descrittore(int fd) {
  if (fd < 0) return errore_numero(errno);
  return fd;
}

Metadati da_stat(const struct stat& st) {
  Metadati m;
  if (S_ISREG(st.st_mode)) {
    m.tipo = TipoVoce::File;
  } else if (S_ISDIR(st.st_mode)) {
    m.tipo = TipoVoce::Cartella;
  } else if (S_ISLNK(st.st_mode)) {
    m.tipo = TipoVoce::Collegamento;
  }
  m.dimensione = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  m.accesso = st.st_atim;
  m.modifica = st.st_mtim;
  m.cambio = st.st_ctim;
  m.permessi = st.st_mode & 0777;
  m.volume = st.st_dev;
  m.inode = st.st_ino;
  m.proprietario = st.st_uid;
  return m;
}

class OperazioniDiSistema final : public OperazioniFile {
 public:
  EsitoOs<Metadati> stato(const stdfs::path& p, bool segui) override {
    struct stat st {};
    int r = segui ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
    if (r != 0) return errore_numero(errno);
    return da_stat(st);
  }

  EsitoOs<Metadati> stato_aperto(int fd) override {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errore_numero(errno);
    return da_stat(st);
  }

  EsitoOs<void> rinomina_senza_sostituire(const stdfs::path& da, const stdfs::path& a) override {
    return da_ritorno(::renameat2(AT_FDCWD, da.c_str(), AT_FDCWD, a.c_str(), RENAME_NOREPLACE));
  }

  EsitoOs<void> rinomina(const stdfs::path& da, const stdfs::path& a) override {
    return da_ritorno(::rename(da.c_str(), a.c_str()));
  }

  EsitoOs<void> collega(const stdfs::path& da, const stdfs::path& a) override {
    return da_ritorno(::link(da.c_str(), a.c_str()));
  }

  EsitoOs<void> elimina(const stdfs::path& p) override { return da_ritorno(::unlink(p.c_str())); }

  EsitoOs<int> crea_esclusivo(const stdfs::path& p) override {
    return da_descrittore(
        ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  }

  EsitoOs<int> apri_lettura(const stdfs::path& p) override {
    return da_descrittore(::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  }

  EsitoOs<int> apri_cartella(const stdfs::path& p) override {
    return da_descrittore(::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }

  EsitoOs<int> apri_sottocartella(int cartella, const std::string& nome) override {
    return da_descrittore(
        ::openat(cartella, nome.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }

  EsitoOs<void> crea_cartella(const stdfs::path& p) override {
    return da_ritorno(::mkdir(p.c_str(), 0777));
  }

  EsitoOs<void> crea_sottocartella(int cartella, const std::string& nome) override {
    return da_ritorno(::mkdirat(cartella, nome.c_str(), 0777));
  }

  EsitoOs<void> rimuovi_cartella(const stdfs::path& p) override {
    return da_ritorno(::rmdir(p.c_str()));
  }

  EsitoOs<std::size_t> leggi(int fd, char* dati, std::size_t quanti) override {
    for (;;) {
      ssize_t n = ::read(fd, dati, quanti);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errore_numero(errno);
    }
  }

  EsitoOs<std::size_t> scrivi(int fd, const char* dati, std::size_t quanti) override {
    for (;;) {
      ssize_t n = ::write(fd, dati, quanti);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return errore_numero(errno);
    }
  }

  EsitoOs<void> sincronizza(int fd) override { return da_ritorno(::fsync(fd)); }

  EsitoOs<void> imposta_tempi(int fd, timespec accesso, timespec modifica) override {
    const timespec tempi[2] = {accesso, modifica};
    return da_ritorno(::futimens(fd, tempi));
  }

  EsitoOs<void> imposta_permessi(int fd, std::uint32_t permessi) override {
    return da_ritorno(::fchmod(fd, static_cast<mode_t>(permessi)));
  }

  EsitoOs<void> chiudi(int fd) override {
    // After close() the descriptor is gone whatever it returns, so it is never retried.
    return da_ritorno(::close(fd));
  }
};

}  // namespace

OperazioniFile& operazioni_di_sistema() {
  static OperazioniDiSistema sistema;
  return sistema;
}

}  // namespace velmasta::fs
