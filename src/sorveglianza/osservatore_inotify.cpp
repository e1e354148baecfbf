#include "sorveglianza/osservatore_inotify.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/file.hpp"
#include "search/scansione.hpp"

namespace velmasta::sorveglianza {

namespace stdfs = std::filesystem;

namespace {

using Orologio = NucleoOsservatore::Orologio;

// Only what can register a file: creations, both halves of a move, and the folder's own end.
// A modification never registers, and IN_MODIFY would fire on every write and fill the queue.
constexpr std::uint32_t MASCHERA =
    IN_CREATE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// What ends a folder's watch: the folder removed, moved, or its file system gone.
constexpr std::uint32_t FINE_CARTELLA = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

// How long the new name of a move may lag behind its old name. The kernel queues both halves
// within one rename, so once this has passed and the queue has been found empty, a missing new
// name is a move out of the watched trees, however busy the reader is.
constexpr auto ATTESA_NOME_NUOVO = std::chrono::milliseconds(20);

// The time base of an overflow is read on the coarse clock that stamps file times; the margin
// covers file systems that keep times in steps of 2 s (FAT). It only reports a few more files.
constexpr time_t MARGINE_OVERFLOW_S = 2;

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

timespec ora_dei_file() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return t;
}

void avvisa_limite(const stdfs::path& radice, std::size_t cartelle) {
  std::cerr << "sorveglianza: cartelle non sorvegliate per il limite "
               "fs.inotify.max_user_watches: " +
                   std::to_string(cartelle) + " in " + fs::testo_percorso(radice) + "\n";
}

// How long poll may wait: until the time-out, or for ever.
int attesa_poll(std::optional<Orologio::time_point> scadenza) {
  if (!scadenza) return -1;
  auto resto = std::chrono::ceil<std::chrono::milliseconds>(*scadenza - Orologio::now());
  return static_cast<int>(std::max<std::int64_t>(resto.count(), 0));
}

void ciclo_lettura(NucleoOsservatore& n) {
  pollfd fds[2] = {{n.descrittore(), POLLIN, 0}, {n.descrittore_arresto(), POLLIN, 0}};
  while (true) {
    auto scadenza = n.prossima_scadenza_rinomine();
    int r = ::poll(fds, 2, attesa_poll(scadenza));
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if (r == 0) {
      // Nothing came until the earliest time-out: the queue is empty.
      if (scadenza) n.chiudi_rinomine_scadute(*scadenza);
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

NucleoOsservatore::NucleoOsservatore(int fd, int arresto, GestoreNotifiche gestore,
                                     GuastoOsservazione guasto)
    : fd_(fd),
      arresto_(arresto),
      gestore_(std::move(gestore)),
      guasto_(std::move(guasto)),
      filtro_(search::NESSUNA_ESCLUSIONE),
      base_overflow_(ora_dei_file()) {}

NucleoOsservatore::~NucleoOsservatore() {
  ::close(fd_);
  ::close(arresto_);
}

Esito<std::shared_ptr<NucleoOsservatore>> NucleoOsservatore::crea(GestoreNotifiche gestore,
                                                                  GuastoOsservazione guasto) {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return errore(fs::errore_os(errno));
  int arresto = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (arresto < 0) {
    int e = errno;
    ::close(fd);
    return errore(fs::errore_os(e));
  }
  return std::shared_ptr<NucleoOsservatore>(
      new NucleoOsservatore(fd, arresto, std::move(gestore), std::move(guasto)));
}

std::size_t NucleoOsservatore::cartelle_osservate() const {
  std::lock_guard blocco(mutex_);
  return cartelle_.size();
}

std::optional<Orologio::time_point> NucleoOsservatore::prossima_scadenza_rinomine() const {
  std::lock_guard blocco(mutex_);
  std::optional<Orologio::time_point> prima_scadenza;
  for (const auto& [cookie, m] : mosse_da_) {
    if (!prima_scadenza || m.scadenza < *prima_scadenza) prima_scadenza = m.scadenza;
  }
  return prima_scadenza;
}

void NucleoOsservatore::chiudi_rinomine_scadute(Orologio::time_point adesso) {
  std::lock_guard blocco(mutex_);
  chiudi_mosse(adesso);
}

void NucleoOsservatore::chiudi_rinomine_in_sospeso() {
  std::lock_guard blocco(mutex_);
  chiudi_mosse(std::nullopt);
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
  if (guasto_) {
    if (int e = guasto_(cartella); e != 0) return -e;
  }
  // Below a root a link is never followed: it may lead anywhere, the root itself included.
  int wd = ::inotify_add_watch(fd_, cartella.c_str(), MASCHERA | (radice ? 0 : IN_DONT_FOLLOW));
  if (wd < 0) return -errno;
  cartelle_.insert_or_assign(wd, cartella);
  return wd;
}

Esito<std::size_t> NucleoOsservatore::osserva_ricorsivo(const stdfs::path& cartella) {
  std::lock_guard blocco(mutex_);
  stdfs::path percorso = senza_separatore_finale(cartella);
  int wd = aggiungi(percorso, true);
  if (wd < 0) {
    if (wd == -ENOSPC) avvisa_limite(cartella, 1 + cammina(percorso, {}, true));
    return errore(fs::errore_os(-wd));
  }
  radici_.push_back({cartella, percorso, wd});
  std::size_t al_limite = cammina(percorso, {});
  if (al_limite > 0) avvisa_limite(cartella, al_limite);
  return al_limite;
}

std::size_t NucleoOsservatore::cammina(const stdfs::path& cartella, const Cammino& come,
                                       bool al_limite) {
  std::size_t non_osservate = 0;
  // Each folder to read, with whether it is new to the watch.
  std::vector<std::pair<stdfs::path, bool>> da_fare{{cartella, come.nuova}};
  while (!da_fare.empty()) {
    auto [corrente, nuova] = std::move(da_fare.back());
    da_fare.pop_back();
    DIR* d = ::opendir(corrente.c_str());
    if (d == nullptr) continue;
    bool per_nome = filtro_.figli_per_nome(fs::testo_percorso(corrente));
    const timespec* dal = nuova || !come.dal ? nullptr : &*come.dal;
    while (dirent* voce = ::readdir(d)) {
      std::string_view nome = voce->d_name;
      if (nome == "." || nome == "..") continue;
      unsigned char tipo = voce->d_type;
      struct stat st {};
      bool letto = false;
      if (tipo == DT_UNKNOWN || (tipo == DT_REG && dal != nullptr)) {
        if (::fstatat(::dirfd(d), voce->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        letto = true;
        tipo = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
      }
      stdfs::path figlio = corrente / nome;
      if (tipo == DT_DIR) {
        bool protetta = per_nome ? filtro_.scarta_nome(fs::testo_percorso(stdfs::path(nome)))
                                 : filtro_.scarta(fs::testo_percorso(figlio));
        if (protetta) continue;
        // A folder the limit leaves unwatched counts as new: nothing of it was ever seen.
        bool nuova_figlia = true;
        if (!al_limite) {
          int wd = aggiungi(figlio, false);
          if (wd == -ENOSPC) {
            al_limite = true;
          } else if (wd < 0) {
            continue;
          } else {
            nuova_figlia = come.prima == nullptr || !come.prima->contains(wd);
          }
        }
        if (al_limite) ++non_osservate;
        da_fare.emplace_back(std::move(figlio), nuova_figlia);
      } else if (tipo == DT_REG && come.file != nullptr) {
        if (letto && dal != nullptr && prima(st.st_mtim, *dal) && prima(st.st_ctim, *dal)) continue;
        come.file->push_back(std::move(figlio));
      }
    }
    ::closedir(d);
  }
  return non_osservate;
}

bool NucleoOsservatore::leggi_eventi() {
  alignas(inotify_event) char buffer[64 * 1024];
  while (true) {
    auto inizio = Orologio::now();
    timespec inizio_file = ora_dei_file();
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    auto letti = Orologio::now();
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        // The queue is empty: every event of a change before `inizio` has been handled.
        std::lock_guard blocco(mutex_);
        base_overflow_ = inizio_file;
        chiudi_mosse(inizio);
        return true;
      }
      int e = errno;
      gestore_(errore(fs::errore_os(e)));
      return false;
    }
    if (n == 0) return true;
    std::lock_guard blocco(mutex_);
    tratta(std::span<const char>(buffer, static_cast<std::size_t>(n)), letti);
  }
}

void NucleoOsservatore::tratta_eventi(std::span<const char> byte) {
  std::lock_guard blocco(mutex_);
  tratta(byte, Orologio::now());
}

void NucleoOsservatore::tratta(std::span<const char> byte, Orologio::time_point letti) {
  std::size_t i = 0;
  while (i + sizeof(inotify_event) <= byte.size()) {
    inotify_event e;
    std::memcpy(&e, byte.data() + i, sizeof e);
    const char* nome = byte.data() + i + sizeof e;
    std::size_t fine = std::min<std::size_t>(e.len, byte.size() - i - sizeof e);
    tratta_evento(e.wd, e.mask, e.cookie, std::string_view(nome, ::strnlen(nome, fine)), letti);
    i += sizeof e + e.len;
  }
}

void NucleoOsservatore::tratta_evento(int wd, std::uint32_t maschera, std::uint32_t cookie,
                                      std::string_view nome, Orologio::time_point letti) {
  if ((maschera & IN_Q_OVERFLOW) != 0) {
    // The pairs of the pending old names may be among the lost events; the walk sees the
    // folders as they are now.
    chiudi_mosse(std::nullopt);
    riesamina();
    return;
  }
  if ((maschera & FINE_CARTELLA) != 0) {
    fine_cartella(wd, maschera);
    return;
  }
  auto it = cartelle_.find(wd);
  if (it == cartelle_.end() || nome.empty()) return;
  stdfs::path percorso = it->second / nome;
  bool cartella = (maschera & IN_ISDIR) != 0;
  if ((maschera & IN_MOVED_FROM) != 0) {
    // Other moves may come between the two halves: they are paired by their cookie.
    mosse_da_.insert_or_assign(cookie,
                               MossaDa{std::move(percorso), cartella, letti + ATTESA_NOME_NUOVO});
    return;
  }
  if ((maschera & IN_MOVED_TO) != 0) {
    if (auto m = mosse_da_.find(cookie); m != mosse_da_.end()) {
      MossaDa da = std::move(m->second);
      mosse_da_.erase(m);
      notifica(TipoNotifica::Rinomina, {da.percorso, percorso});
      if (cartella) cartella_rinominata(da.percorso, percorso);
      return;
    }
  }
  if ((maschera & (IN_CREATE | IN_MOVED_TO)) == 0) return;
  if (cartella) {
    cartella_entrata(percorso);
  } else {
    notifica(TipoNotifica::Creazione, {std::move(percorso)});
  }
}

void NucleoOsservatore::fine_cartella(int wd, std::uint32_t maschera) {
  std::optional<stdfs::path> cartella;
  if (auto it = cartelle_.find(wd); it != cartelle_.end()) {
    cartella = it->second;
    if ((maschera & IN_IGNORED) != 0) cartelle_.erase(it);
  }
  // A folder below a root is handled by its parent's events; a root is lost. The watches below
  // it go with it (moved away, they would report under its old path), except those of a root
  // moved within another watched tree: they stay, under the path that move gave them.
  for (auto r = radici_.begin(); r != radici_.end();) {
    if (r->wd != wd) {
      ++r;
      continue;
    }
    if (cartella == r->percorso) togli_albero(r->percorso);
    r = perdi_radice(r);
  }
}

std::vector<NucleoOsservatore::Radice>::iterator NucleoOsservatore::perdi_radice(
    std::vector<Radice>::iterator radice) {
  stdfs::path data = radice->data;
  auto dopo = radici_.erase(radice);
  notifica(TipoNotifica::Irraggiungibile, {std::move(data)});
  return dopo;
}

void NucleoOsservatore::chiudi_mosse(std::optional<Orologio::time_point> entro) {
  std::vector<MossaDa> chiuse;
  for (auto it = mosse_da_.begin(); it != mosse_da_.end();) {
    if (entro && it->second.scadenza > *entro) {
      ++it;
      continue;
    }
    chiuse.push_back(std::move(it->second));
    it = mosse_da_.erase(it);
  }
  for (auto& da : chiuse) {
    if (da.cartella) togli_albero(da.percorso);
    notifica(TipoNotifica::Rimozione, {std::move(da.percorso)});
  }
}

void NucleoOsservatore::cartella_entrata(const stdfs::path& cartella) {
  notifica(TipoNotifica::Creazione, {cartella});
  if (filtro_.scarta(fs::testo_percorso(cartella))) return;
  int wd = aggiungi(cartella, false);
  if (wd < 0 && wd != -ENOSPC) return;
  // The files already inside (unpacked or moved in with the folder) raise no event of their own.
  std::vector<stdfs::path> file;
  std::size_t al_limite =
      wd < 0 ? 1 + cammina(cartella, {&file}, true) : cammina(cartella, {&file});
  notifica(TipoNotifica::Creazione, std::move(file));
  if (al_limite > 0) oltre_il_limite(cartella, al_limite);
}

void NucleoOsservatore::oltre_il_limite(const stdfs::path& percorso, std::size_t cartelle) {
  for (const auto& r : radici_) {
    if (!sotto(percorso, r.percorso)) continue;
    avvisa_limite(r.data, cartelle);
    notifica(TipoNotifica::Irraggiungibile, {r.data});
  }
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
  // the folders as they are now, and report the files changed since the latest read that found
  // the queue empty, and every file of a folder that had no watch before.
  timespec dal = base_overflow_;
  dal.tv_sec -= MARGINE_OVERFLOW_S;
  auto vecchie = std::move(cartelle_);
  cartelle_.clear();
  // First the top folders: one whose path no longer names the folder watched (gone, or another
  // folder made in its place) went while the events were lost, and is not watched again.
  for (auto r = radici_.begin(); r != radici_.end();) {
    int wd = aggiungi(r->percorso, true);
    if (wd == r->wd) {
      ++r;
      continue;
    }
    // The folder now at that path may be another root's own (moved there): its watch stays.
    auto di_un_altra = [&](const Radice& altra) { return &altra != &*r && altra.wd == wd; };
    if (wd >= 0 && std::none_of(radici_.begin(), radici_.end(), di_un_altra)) {
      cartelle_.erase(wd);
      if (!vecchie.contains(wd)) ::inotify_rm_watch(fd_, wd);
    } else if (wd == -ENOSPC) {
      oltre_il_limite(r->percorso, 1 + cammina(r->percorso, {}, true));
    }
    r = perdi_radice(r);
  }
  std::vector<stdfs::path> file;
  for (const Radice& r : radici_) {
    Cammino come{&file, dal, &vecchie, !vecchie.contains(r.wd)};
    if (std::size_t n = cammina(r.percorso, come); n > 0) oltre_il_limite(r.percorso, n);
  }
  for (const auto& [wd, p] : vecchie) {
    if (!cartelle_.contains(wd)) ::inotify_rm_watch(fd_, wd);
  }
  notifica(TipoNotifica::Creazione, std::move(file));
}

Esito<std::unique_ptr<OsservatoreCartelle>> OsservatoreCartelle::crea(GestoreNotifiche gestore,
                                                                      GuastoOsservazione guasto) {
  auto nucleo = NucleoOsservatore::crea(std::move(gestore), std::move(guasto));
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

Esito<std::size_t> OsservatoreCartelle::osserva_ricorsivo(const stdfs::path& cartella) {
  return nucleo_->osserva_ricorsivo(cartella);
}

OsservatoreCartelle::~OsservatoreCartelle() { nucleo_->ferma(); }

}  // namespace velmasta::sorveglianza
