#include "sorveglianza/osservatore_inotify.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/file.hpp"
#include "search/scansione.hpp"

namespace velmasta::sorveglianza {

namespace stdfs = std::filesystem;

namespace {

// Only what can register a file: creations, both halves of a move, and the folder's own end.
// A modification never registers, and IN_MODIFY would fire on every write and fill the queue.
constexpr std::uint32_t MASCHERA =
    IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// How long the new name of a move may lag behind its old name across two reads.
constexpr int ATTESA_NOME_NUOVO_MS = 20;

// File times have the granularity of the kernel's coarse clock; a generous margin only
// reports a few more files after an overflow.
constexpr time_t MARGINE_OVERFLOW_S = 1;

bool sotto(const stdfs::path& p, const stdfs::path& cartella) {
  const auto& a = p.native();
  const auto& b = cartella.native();
  if (!a.starts_with(b)) return false;
  return a.size() == b.size() || a[b.size()] == '/' || b == "/";
}

stdfs::path senza_separatore_finale(stdfs::path p) {
  std::string s = p.native();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool prima(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void ciclo_lettura(NucleoOsservatore& n) {
  pollfd fds[2] = {{n.descrittore(), POLLIN, 0}, {n.descrittore_arresto(), POLLIN, 0}};
  while (true) {
    int attesa = n.rinomina_in_sospeso() ? ATTESA_NOME_NUOVO_MS : -1;
    int r = ::poll(fds, 2, attesa);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (r == 0) {
      n.chiudi_rinomina_in_sospeso();
      continue;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      if (!n.leggi_eventi()) return;
    } else if (fds[0].revents != 0) {
      return;
    }
  }
}

}  // namespace

NucleoOsservatore::NucleoOsservatore(int fd, int arresto, GestoreNotifiche gestore)
    : fd_(fd),
      arresto_(arresto),
      gestore_(std::move(gestore)),
      filtro_(search::NESSUNA_ESCLUSIONE) {
  ::clock_gettime(CLOCK_REALTIME, &lettura_corrente_);
  lettura_precedente_ = lettura_corrente_;
}

NucleoOsservatore::~NucleoOsservatore() {
  ::close(fd_);
  ::close(arresto_);
}

Esito<std::shared_ptr<NucleoOsservatore>> NucleoOsservatore::crea(GestoreNotifiche gestore) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return errore(fs::errore_os(errno));
  int arresto = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (arresto < 0) {
    int e = errno;
    ::close(fd);
    return errore(fs::errore_os(e));
  }
  return std::shared_ptr<NucleoOsservatore>(new NucleoOsservatore(fd, arresto, std::move(gestore)));
}

std::size_t NucleoOsservatore::cartelle_osservate() const {
  std::lock_guard blocco(mutex_);
  return cartelle_.size();
}

bool NucleoOsservatore::rinomina_in_sospeso() const {
  std::lock_guard blocco(mutex_);
  return mossa_da_.has_value();
}

void NucleoOsservatore::chiudi_rinomina_in_sospeso() {
  std::lock_guard blocco(mutex_);
  chiudi_mossa();
}

void NucleoOsservatore::ferma() {
  std::uint64_t uno = 1;
  (void)!::write(arresto_, &uno, sizeof uno);
}

void NucleoOsservatore::notifica(TipoNotifica tipo, std::vector<stdfs::path> percorsi) {
  if (percorsi.empty()) return;
  gestore_(EventoFile{tipo, std::move(percorsi)});
}

int NucleoOsservatore::aggiungi(const stdfs::path& cartella, bool radice) {
  // Below a root a link is never followed: it may lead anywhere, the root itself included.
  int wd = ::inotify_add_watch(fd_, cartella.c_str(), MASCHERA | (radice ? 0 : IN_DONT_FOLLOW));
  if (wd < 0) return -errno;
  cartelle_.insert_or_assign(wd, cartella);
  return wd;
}

Esito<void> NucleoOsservatore::osserva_ricorsivo(const stdfs::path& cartella) {
  std::lock_guard blocco(mutex_);
  stdfs::path radice = senza_separatore_finale(cartella);
  int wd = aggiungi(radice, true);
  if (wd < 0) return errore(fs::errore_os(-wd));
  radici_.push_back(radice);
  cammina(radice, nullptr, std::nullopt);
  return {};
}

void NucleoOsservatore::cammina(const stdfs::path& cartella, std::vector<stdfs::path>* file,
                                std::optional<timespec> dal) {
  std::vector<stdfs::path> da_fare{cartella};
  while (!da_fare.empty()) {
    stdfs::path corrente = std::move(da_fare.back());
    da_fare.pop_back();
    DIR* d = ::opendir(corrente.c_str());
    if (d == nullptr) continue;
    bool per_nome = filtro_.figli_per_nome(fs::testo_percorso(corrente));
    while (dirent* voce = ::readdir(d)) {
      std::string_view nome = voce->d_name;
      if (nome == "." || nome == "..") continue;
      unsigned char tipo = voce->d_type;
      struct stat st {};
      bool letto = false;
      if (tipo == DT_UNKNOWN || (tipo == DT_REG && dal)) {
        if (::fstatat(::dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        letto = true;
        tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      stdfs::path figlio = corrente / nome;
      if (tipo == DT_DIR) {
        bool protetta = per_nome ? filtro_.scarta_nome(fs::testo_percorso(stdfs::path(nome)))
                                 : filtro_.scarta(fs::testo_percorso(figlio));
        if (protetta || aggiungi(figlio, false) < 0) continue;
        da_fare.push_back(std::move(figlio));
      } else if (tipo == DT_REG && file != nullptr) {
        if (letto && dal && prima(st.st_mtim, *dal) && prima(st.st_ctim, *dal)) continue;
        file->push_back(std::move(figlio));
      }
    }
    ::closedir(d);
  }
}

bool NucleoOsservatore::leggi_eventi() {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    {
      std::lock_guard blocco(mutex_);
      lettura_precedente_ = lettura_corrente_;
      ::clock_gettime(CLOCK_REALTIME, &lettura_corrente_);
    }
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;
      int e = errno;
      gestore_(errore(fs::errore_os(e)));
      return false;
    }
    if (n == 0) return true;
    std::lock_guard blocco(mutex_);
    tratta(std::span<const char>(buffer, static_cast<std::size_t>(n)));
  }
}

void NucleoOsservatore::tratta(std::span<const char> byte) {
  std::size_t i = 0;
  while (i + sizeof(inotify_event) <= byte.size()) {
    inotify_event e;
    std::memcpy(&e, byte.data() + i, sizeof e);
    const char* nome = byte.data() + i + sizeof e;
    std::size_t fine = std::min<std::size_t>(e.len, byte.size() - i - sizeof e);
    tratta_evento(e.wd, e.mask, e.cookie, std::string_view(nome, ::strnlen(nome, fine)));
    i += sizeof e + e.len;
  }
}

void NucleoOsservatore::tratta_evento(int wd, std::uint32_t maschera, std::uint32_t cookie,
                                      std::string_view nome) {
  if ((maschera & IN_Q_OVERFLOW) != 0) {
    chiudi_mossa();
    riesamina();
    return;
  }
  bool seguito = (maschera & IN_MOVED_TO) != 0 && mossa_da_ && mossa_da_->cookie == cookie;
  if (mossa_da_ && !seguito) chiudi_mossa();
  auto it = cartelle_.find(wd);
  if (it == cartelle_.end()) return;
  if ((maschera & IN_IGNORED) != 0) {
    cartelle_.erase(it);
    return;
  }
  if ((maschera & IN_MOVE_SELF) != 0) {
    // A root moved away; a folder below one is handled by its parent's events.
    stdfs::path cartella = it->second;
    for (const auto& r : radici_) {
      if (r == cartella) togli_albero(cartella);
    }
    return;
  }
  if (nome.empty()) return;
  stdfs::path percorso = it->second / nome;
  bool cartella = (maschera & IN_ISDIR) != 0;
  if ((maschera & IN_MOVED_FROM) != 0) {
    mossa_da_ = MossaDa{cookie, std::move(percorso), cartella};
    return;
  }
  if (seguito) {
    MossaDa da = std::move(*mossa_da_);
    mossa_da_.reset();
    notifica(TipoNotifica::Rinomina, {da.percorso, percorso});
    if (cartella) cartella_rinominata(da.percorso, percorso);
    return;
  }
  if ((maschera & (IN_CREATE | IN_MOVED_TO)) == 0) return;
  if (cartella) {
    cartella_entrata(percorso);
  } else {
    notifica(TipoNotifica::Creazione, {std::move(percorso)});
  }
}

void NucleoOsservatore::chiudi_mossa() {
  if (!mossa_da_) return;
  MossaDa da = std::move(*mossa_da_);
  mossa_da_.reset();
  if (da.cartella) togli_albero(da.percorso);
  notifica(TipoNotifica::Rimozione, {std::move(da.percorso)});
}

void NucleoOsservatore::cartella_entrata(const stdfs::path& cartella) {
  notifica(TipoNotifica::Creazione, {cartella});
  if (filtro_.scarta(fs::testo_percorso(cartella)) || aggiungi(cartella, false) < 0) return;
  // The files already inside (unpacked or moved in with the folder) raise no event of their own.
  std::vector<stdfs::path> file;
  cammina(cartella, &file, std::nullopt);
  notifica(TipoNotifica::Creazione, std::move(file));
}

void NucleoOsservatore::cartella_rinominata(const stdfs::path& vecchia, const stdfs::path& nuova) {
  bool osservata = false;
  for (auto& [wd, p] : cartelle_) {
    if (!sotto(p, vecchia)) continue;
    osservata = true;
    p = nuova.native() + p.native().substr(vecchia.native().size());
  }
  if (!osservata) {
    // It had no watches (a hidden folder made visible): its files are new to the watch.
    cartella_entrata(nuova);
  } else if (filtro_.scarta(fs::testo_percorso(nuova))) {
    togli_albero(nuova);
  }
}

void NucleoOsservatore::togli_albero(const stdfs::path& cartella) {
  std::erase_if(cartelle_, [&](const auto& voce) {
    if (!sotto(voce.second, cartella)) return false;
    ::inotify_rm_watch(fd_, voce.first);
    return true;
  });
}

void NucleoOsservatore::riesamina() {
  // The queue overflowed: events were lost. Walk every tree again, so that the watches match
  // the folders as they are now, and report the files changed since the last read before
  // the overflow.
  timespec dal = lettura_precedente_;
  dal.tv_sec -= MARGINE_OVERFLOW_S;
  auto vecchie = std::move(cartelle_);
  cartelle_.clear();
  std::vector<stdfs::path> file;
  for (const auto& r : radici_) {
    if (aggiungi(r, true) >= 0) cammina(r, &file, dal);
  }
  for (const auto& [wd, p] : vecchie) {
    if (!cartelle_.contains(wd)) ::inotify_rm_watch(fd_, wd);
  }
  notifica(TipoNotifica::Creazione, std::move(file));
}

Esito<std::unique_ptr<OsservatoreCartelle>> OsservatoreCartelle::crea(GestoreNotifiche gestore) {
  auto nucleo = NucleoOsservatore::crea(std::move(gestore));
  if (!nucleo) return errore(nucleo.error());
  try {
    std::thread([n = *nucleo]() noexcept {
      try {
        ciclo_lettura(*n);
      } catch (...) {
        // The watch goes quiet; nothing may leave a thread's body.
      }
    }).detach();
  } catch (const std::exception& e) {
    return errore(e.what());
  }
  return std::unique_ptr<OsservatoreCartelle>(new OsservatoreCartelle(std::move(*nucleo)));
}

Esito<void> OsservatoreCartelle::osserva_ricorsivo(const stdfs::path& cartella) {
  return nucleo_->osserva_ricorsivo(cartella);
}

OsservatoreCartelle::~OsservatoreCartelle() { nucleo_->ferma(); }

}  // namespace velmasta::sorveglianza
