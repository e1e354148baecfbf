#pragma once

// The Linux watcher on inotify. One descriptor serves every watched tree; each folder below a
// root has a watch of its own, which this object keeps up as folders come, go and move. The
// reader thread of OsservatoreCartelle drives it; tests drive it directly.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "search/filtro_voci.hpp"
#include "sorveglianza/osservatore.hpp"

namespace velmasta::sorveglianza {

class NucleoOsservatore {
 public:
  using Orologio = std::chrono::steady_clock;

  // The inotify descriptor and the descriptor that stops the reader, both non-blocking.
  static Esito<std::shared_ptr<NucleoOsservatore>> crea(GestoreNotifiche gestore,
                                                        GuastoOsservazione guasto = {});
  ~NucleoOsservatore();
  NucleoOsservatore(const NucleoOsservatore&) = delete;
  NucleoOsservatore& operator=(const NucleoOsservatore&) = delete;

  Esito<std::size_t> osserva_ricorsivo(const std::filesystem::path& cartella);

  // Reads and handles every event queued so far. False when reading failed for good (the
  // error is notified).
  bool leggi_eventi();
  // Handles events laid out as the descriptor gives them; tests hand it the ones the kernel
  // sends only with privileges (an unmount).
  void tratta_eventi(std::span<const char> byte);

  // The old names of moves whose new name has not come: each is a move out of the watched
  // trees once the queue has been found empty after its time-out. The earliest time-out, if
  // any; closing the ones whose time-out has passed (the caller found the queue empty); and
  // closing all of them.
  std::optional<Orologio::time_point> prossima_scadenza_rinomine() const;
  void chiudi_rinomine_scadute(Orologio::time_point adesso);
  void chiudi_rinomine_in_sospeso();

  // Asks the reader thread to end.
  void ferma();
  int descrittore() const { return fd_; }
  int descrittore_arresto() const { return arresto_; }

  // How many folders have a watch.
  std::size_t cartelle_osservate() const;

 private:
  NucleoOsservatore(int fd, int arresto, GestoreNotifiche gestore, GuastoOsservazione guasto);

  struct MossaDa {
    std::filesystem::path percorso;
    bool cartella = false;
    Orologio::time_point scadenza;
  };

  // A watched tree: its top folder as handed in, the same without a final separator, and the
  // top folder's watch.
  struct Radice {
    std::filesystem::path data;
    std::filesystem::path percorso;
    int wd = -1;
  };

  // What a walk below a folder gathers besides the watches.
  struct Cammino {
    std::vector<std::filesystem::path>* file = nullptr;  // the regular files found go here
    // In folders that had a watch before the walk, only the files changed at or after this.
    std::optional<timespec> dal = {};
    const std::unordered_map<int, std::filesystem::path>* prima = nullptr;
    bool nuova = true;  // the top folder is new to the watch
  };

  void tratta(std::span<const char> byte, Orologio::time_point letti);
  void tratta_evento(int wd, std::uint32_t maschera, std::uint32_t cookie, std::string_view nome,
                     Orologio::time_point letti);
  void fine_cartella(int wd, std::uint32_t maschera);
  void cartella_entrata(const std::filesystem::path& cartella);
  void cartella_rinominata(const std::filesystem::path& vecchia,
                           const std::filesystem::path& nuova);
  void togli_albero(const std::filesystem::path& cartella);
  void riesamina();

  // Watches the folders below `cartella` that the walk may enter. Gives how many of them the
  // system's limit on watches left without one; the walk goes on below those, to count them.
  std::size_t cammina(const std::filesystem::path& cartella, const Cammino& come,
                      bool al_limite = false);
  // inotify_add_watch; the watch number, or -errno.
  int aggiungi(const std::filesystem::path& cartella, bool radice);
  // `cartelle` folders at or below `percorso` that the limit left without a watch: said on
  // standard error for each watched tree holding them, which is then no longer seen whole.
  void oltre_il_limite(const std::filesystem::path& percorso, std::size_t cartelle);
  // A watched tree lost: it is not watched again, and it is notified as no longer seen.
  std::vector<Radice>::iterator perdi_radice(std::vector<Radice>::iterator radice);
  // Closes the pending old names whose time-out is at or before `entro`, or all of them.
  void chiudi_mosse(std::optional<Orologio::time_point> entro);
  void notifica(TipoNotifica tipo, std::vector<std::filesystem::path> percorsi);

  int fd_;
  int arresto_;
  GestoreNotifiche gestore_;
  GuastoOsservazione guasto_;
  search::FiltroVoci filtro_;
  mutable std::mutex mutex_;  // guards everything below
  std::unordered_map<int, std::filesystem::path> cartelle_;
  std::vector<Radice> radici_;
  std::unordered_map<std::uint32_t, MossaDa> mosse_da_;  // by the move's cookie
  // When the latest read that found the queue empty began, on the clock of file times: after
  // an overflow the files changed since then are reported, since their events may be lost.
  timespec base_overflow_{};
};

}  // namespace velmasta::sorveglianza
