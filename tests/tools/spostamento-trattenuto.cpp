// Loaded into the program with LD_PRELOAD by the end-to-end tests that must catch a run or an
// undo midway: the first rename or link that takes or gives the name VELMASTA_TRATTIENI_NOME
// waits, before it happens, until the test lets it go.
//   VELMASTA_TRATTIENI_NOME       the file name (last component) whose move is held
//   VELMASTA_TRATTIENI_SEGNALI    a folder of the test's: the hold writes "trattenuto" there once
//                                 it waits, and waits until a writer opens the FIFO "rilascio"
//                                 that it makes beside it
// Every other call goes straight through. A hold that cannot be set up ends the process, so that
// the test fails rather than watching a run that was never held.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> gia_trattenuto{false};

const char* ultimo_nome(const char* percorso) {
  const char* barra = std::strrchr(percorso, '/');
  return barra == nullptr ? percorso : barra + 1;
}

[[noreturn]] void fallisci(const std::string& che, int errore) {
  std::fprintf(stderr, "spostamento-trattenuto: %s: %s\n", che.c_str(), std::strerror(errore));
  std::abort();
}

// Holds the calling thread when `da` or `a` names the chosen file, the first time only.
void forse_trattieni(const char* chiamata, const char* da, const char* a) {
  const char* nome = std::getenv("VELMASTA_TRATTIENI_NOME");
  const char* segnali = std::getenv("VELMASTA_TRATTIENI_SEGNALI");
  if (nome == nullptr || segnali == nullptr || da == nullptr || a == nullptr) return;
  if (std::strcmp(ultimo_nome(da), nome) != 0 && std::strcmp(ultimo_nome(a), nome) != 0) return;
  if (gia_trattenuto.exchange(true)) return;

  const std::string rilascio = std::string(segnali) + "/rilascio";
  if (::mkfifo(rilascio.c_str(), 0600) != 0 && errno != EEXIST) fallisci(rilascio, errno);
  const std::string trattenuto = std::string(segnali) + "/trattenuto";
  const int fd = ::open(trattenuto.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) fallisci(trattenuto, errno);
  const std::string riga = std::string(chiamata) + " " + da + " " + a + "\n";
  if (::write(fd, riga.data(), riga.size()) < 0) fallisci(trattenuto, errno);
  ::close(fd);
  // Opening a FIFO to read waits for a writer: the test's release.
  int r;
  while ((r = ::open(rilascio.c_str(), O_RDONLY | O_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (r < 0) fallisci(rilascio, errno);
  ::close(r);
}

template <class F>
F originale(const char* nome) {
  void* f = ::dlsym(RTLD_NEXT, nome);
  if (f == nullptr) {
    std::fprintf(stderr, "spostamento-trattenuto: no %s after this library\n", nome);
    std::abort();
  }
  return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

int renameat2(int da_cartella, const char* da, int a_cartella, const char* a,
              unsigned int modo) noexcept {
  static const auto vero =
      originale<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  forse_trattieni("renameat2", da, a);
  return vero(da_cartella, da, a_cartella, a, modo);
}

int renameat(int da_cartella, const char* da, int a_cartella, const char* a) noexcept {
  static const auto vero = originale<int (*)(int, const char*, int, const char*)>("renameat");
  forse_trattieni("renameat", da, a);
  return vero(da_cartella, da, a_cartella, a);
}

int linkat(int da_cartella, const char* da, int a_cartella, const char* a, int modo) noexcept {
  static const auto vero = originale<int (*)(int, const char*, int, const char*, int)>("linkat");
  forse_trattieni("linkat", da, a);
  return vero(da_cartella, da, a_cartella, a, modo);
}

}  // extern "C"
