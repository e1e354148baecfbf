/*
 * Implements the file operations with Linux system calls made relative to a folder descriptor, and
 * builds on them helpers that write a whole buffer, create missing folders and flush a folder. A
 * failure comes back as the errno of the failed call, which da_ritorno, da_descrittore and
 * da_quantita read straight after the call. Reads, writes, truncation and flock are retried on
 * EINTR; the other calls answer on their first try.
 */
#include "platform/operazioni_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/marchio.hpp"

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

// A call that an interrupting signal may cut short, tried again until it answers.
template <class F>
auto senza_interruzioni(F chiamata) {
  // On a negative result with EINTR the call runs again; any other negative result is returned
  // with errno still set for the caller.
  for (;;) {
    auto r = chiamata();
    if (r >= 0 || errno != EINTR) return r;
  }
}

EsitoOs<std::size_t> da_quantita(ssize_t n) {
  if (n < 0) return errore_numero(errno);
  return static_cast<std::size_t>(n);
}

timespec da_statx(const statx_timestamp& t) { return {t.tv_sec, t.tv_nsec}; }

Metadati da_statx(const struct statx& st) {
  Metadati m;
  // A FIFO, a socket or a device matches no branch and keeps the default tipo of Metadati.
  if (S_ISREG(st.stx_mode)) {
    m.tipo = TipoVoce::File;
  } else if (S_ISDIR(st.stx_mode)) {
    m.tipo = TipoVoce::Cartella;
  } else if (S_ISLNK(st.stx_mode)) {
    m.tipo = TipoVoce::Collegamento;
  }
  m.dimensione = st.stx_size;
  m.accesso = da_statx(st.stx_atime);
  m.modifica = da_statx(st.stx_mtime);
  m.cambio = da_statx(st.stx_ctime);
  // Only the read, write and execute bits for owner, group and others are kept: a setuid file with
  // mode 0104755 gives 0755.
  m.permessi = st.stx_mode & 0777;
  // The device number is rebuilt from its major and minor parts, in the same dev_t form that stat
  // reports.
  m.volume = makedev(st.stx_dev_major, st.stx_dev_minor);
  m.inode = st.stx_ino;
  m.proprietario = st.stx_uid;
  // The birth time is set only when the file system reported one; otherwise nascita keeps its
  // default.
  if ((st.stx_mask & STATX_BTIME) != 0) m.nascita = da_statx(st.stx_btime);
  return m;
}

// One look, with the birth time where the file system keeps one.
EsitoOs<Metadati> guarda(int cartella, const char* nome, int modo) {
  struct statx st {};
  if (::statx(cartella, nome, modo, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
    return errore_numero(errno);
  }
  return da_statx(st);
}

const char* nome_di(const Luogo& l) { return l.nome.c_str(); }

int modo_cartella(bool segui) {
  return O_RDONLY | O_DIRECTORY | O_CLOEXEC | (segui ? 0 : O_NOFOLLOW);
}

class OperazioniDiSistema final : public OperazioniFile {
 public:
  EsitoOs<Metadati> stato(const Luogo& p, bool segui) override {
    return guarda(p.cartella, nome_di(p), segui ? 0 : AT_SYMLINK_NOFOLLOW);
  }

  // With an empty name, AT_EMPTY_PATH makes statx describe the descriptor itself, whatever name it
  // has now.
  EsitoOs<Metadati> stato_aperto(int fd) override { return guarda(fd, "", AT_EMPTY_PATH); }

  // RENAME_NOREPLACE fails with EEXIST instead of replacing an existing target, and the check and
  // the rename happen as one step.
  EsitoOs<void> rinomina_senza_sostituire(const Luogo& da, const Luogo& a) override {
    return da_ritorno(
        ::renameat2(da.cartella, nome_di(da), a.cartella, nome_di(a), RENAME_NOREPLACE));
  }

  EsitoOs<void> rinomina(const Luogo& da, const Luogo& a) override {
    return da_ritorno(::renameat(da.cartella, nome_di(da), a.cartella, nome_di(a)));
  }

  EsitoOs<void> collega(const Luogo& da, const Luogo& a) override {
    // With flags 0, a link given as the source is linked itself and not followed.
    return da_ritorno(::linkat(da.cartella, nome_di(da), a.cartella, nome_di(a), 0));
  }

  EsitoOs<void> elimina(const Luogo& p) override {
    return da_ritorno(::unlinkat(p.cartella, nome_di(p), 0));
  }

  // O_CREAT with O_EXCL fails with EEXIST whenever the name exists, even as a dangling link, so
  // the descriptor is always that of a new file.
  EsitoOs<int> crea_esclusivo(const Luogo& p, std::uint32_t permessi) override {
    return da_descrittore(::openat(p.cartella, nome_di(p),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                   static_cast<mode_t>(permessi)));
  }

  EsitoOs<int> apri_lettura(const Luogo& p, bool segui) override {
    return da_descrittore(
        ::openat(p.cartella, nome_di(p),
                 O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (segui ? 0 : O_NOFOLLOW)));
  }

  EsitoOs<int> apri_scrittura(const Luogo& p, Apertura apertura, std::uint32_t permessi) override {
    // O_NONBLOCK keeps the open from waiting on a FIFO that carries the name.
    int modo = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    // Esistente opens only a file that is already there; CreaSeManca adds O_CREAT; SoloNuova also
    // adds O_EXCL, so an existing name fails with EEXIST. There is no O_TRUNC, so the content is
    // kept.
    if (apertura != Apertura::Esistente) modo |= O_CREAT;
    if (apertura == Apertura::SoloNuova) modo |= O_EXCL;
    return da_descrittore(::openat(p.cartella, nome_di(p), modo, static_cast<mode_t>(permessi)));
  }

  EsitoOs<int> apri_cartella(const Luogo& p, bool segui) override {
    return da_descrittore(::openat(p.cartella, nome_di(p), modo_cartella(segui)));
  }

  EsitoOs<std::vector<std::string>> elenca(const Luogo& cartella) override {
    // The folder is opened following a final link; once fdopendir succeeds it owns fd, and
    // closedir closes it.
    int fd = ::openat(cartella.cartella, nome_di(cartella), modo_cartella(true));
    if (fd < 0) return errore_numero(errno);
    DIR* d = ::fdopendir(fd);
    // When fdopendir fails, fd is still this function's to close.
    if (d == nullptr) {
      int e = errno;
      ::close(fd);
      return errore_numero(e);
    }
    std::vector<std::string> nomi;
    // A failure part-way ends the list with what was read.
    while (const dirent* e = ::readdir(d)) {
      std::string nome = e->d_name;
      if (nome != "." && nome != "..") nomi.push_back(std::move(nome));
    }
    ::closedir(d);
    return nomi;
  }

  EsitoOs<void> crea_cartella(const Luogo& p, std::uint32_t permessi) override {
    return da_ritorno(::mkdirat(p.cartella, nome_di(p), static_cast<mode_t>(permessi)));
  }

  EsitoOs<void> rimuovi_cartella(const Luogo& p) override {
    return da_ritorno(::unlinkat(p.cartella, nome_di(p), AT_REMOVEDIR));
  }

  EsitoOs<std::size_t> leggi(int fd, char* dati, std::size_t quanti) override {
    return da_quantita(senza_interruzioni([&] { return ::read(fd, dati, quanti); }));
  }

  EsitoOs<std::size_t> leggi_in(int fd, char* dati, std::size_t quanti,
                                std::uint64_t posizione) override {
    return da_quantita(senza_interruzioni(
        [&] { return ::pread(fd, dati, quanti, static_cast<off_t>(posizione)); }));
  }

  EsitoOs<std::size_t> scrivi(int fd, const char* dati, std::size_t quanti) override {
    return da_quantita(senza_interruzioni([&] { return ::write(fd, dati, quanti); }));
  }

  EsitoOs<std::size_t> scrivi_in(int fd, const char* dati, std::size_t quanti,
                                 std::uint64_t posizione) override {
    return da_quantita(senza_interruzioni(
        [&] { return ::pwrite(fd, dati, quanti, static_cast<off_t>(posizione)); }));
  }

  EsitoOs<void> tronca(int fd, std::uint64_t lunghezza) override {
    return da_ritorno(
        senza_interruzioni([&] { return ::ftruncate(fd, static_cast<off_t>(lunghezza)); }));
  }

  EsitoOs<void> sincronizza(int fd) override { return da_ritorno(::fsync(fd)); }

  EsitoOs<void> blocca(int fd) override {
    // With LOCK_NB, a lock held through another open file makes the call fail at once with
    // EWOULDBLOCK instead of waiting.
    return da_ritorno(senza_interruzioni([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }));
  }

  EsitoOs<void> imposta_tempi(int fd, timespec accesso, timespec modifica) override {
    // futimens takes the access time at index 0 and the modification time at index 1.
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

  EsitoOs<SistemaFile> sistema_file(const Luogo& cartella, std::uint64_t volume) override {
    // An empty name stands for the folder descriptor itself, opened again as ".".
    const char* nome = cartella.nome.empty() ? "." : nome_di(cartella);
    int fd = ::openat(cartella.cartella, nome, modo_cartella(true));
    if (fd < 0) return errore_numero(errno);
    // The descriptor serves only the fstatfs and btrfs ioctl calls inside and is closed before the
    // result is returned.
    SistemaFile s = sistema_file_della_cartella(fd, volume);
    ::close(fd);
    return s;
  }
};

}  // namespace

OperazioniFile& operazioni_di_sistema() {
  static OperazioniDiSistema sistema;
  return sistema;
}

EsitoOs<void> scrivi_tutto(OperazioniFile& ops, int fd, std::string_view byte) {
  while (!byte.empty()) {
    auto n = ops.scrivi(fd, byte.data(), byte.size());
    if (!n) return errore_numero(n.error());
    // A write of zero bytes would loop for ever, so it is reported as EIO.
    if (*n == 0) return errore_numero(EIO);
    byte.remove_prefix(*n);
  }
  return {};
}

EsitoOs<void> crea_cartelle_mancanti(OperazioniFile& ops, const stdfs::path& cartella,
                                     std::uint32_t permessi) {
  auto m = ops.stato(cartella, true);
  if (m) {
    if (m->tipo == TipoVoce::Cartella) return {};
    return errore_numero(ENOTDIR);
  }
  if (m.error() != ENOENT) return errore_numero(m.error());
  // For a/b/c where only a exists: c is missing, so a/b is handled first; it is missing too, a is
  // found to be a folder, a/b is made, then a/b/c.
  stdfs::path padre = cartella.parent_path();
  // The parent of a bare name is empty and the parent of "/" is "/" itself; either one ends the
  // recursion.
  if (!padre.empty() && padre != cartella) {
    if (auto r = crea_cartelle_mancanti(ops, padre, permessi); !r) return r;
  }
  auto c = ops.crea_cartella(cartella, permessi);
  if (c || c.error() != EEXIST) return c;
  // Made by someone else meanwhile: fine when it is a folder.
  auto dopo = ops.stato(cartella, true);
  if (dopo && dopo->tipo == TipoVoce::Cartella) return {};
  return c;
}

EsitoOs<void> sincronizza_cartella(OperazioniFile& ops, const Luogo& cartella) {
  Luogo dove = cartella;
  if (dove.nome.empty()) dove.nome = ".";
  auto fd = ops.apri_cartella(dove);
  if (!fd) return errore_numero(fd.error());
  DescrittoreAperto aperto(ops, *fd);
  auto r = ops.sincronizza(aperto.get());
  // Some file systems cannot flush a folder; there is nothing more to do then.
  if (!r && r.error() != EINVAL) return r;
  return {};
}

}  // namespace velmasta::fs
