#pragma once

// The Linux watcher on inotify. One descriptor serves every watched tree; each folder below a
// root has a watch of its own, which this object keeps up as folders come, go and move. The
// reader thread of OsservatoreCartelle drives it; tests drive it directly.

#include <sys/types.h>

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
  // The inotify descriptor and the descriptor that stops the reader, both non-blocking.
  static Esito<std::shared_ptr<NucleoOsservatore>> crea(GestoreNotifiche gestore);
  ~NucleoOsservatore();
  NucleoOsservatore(const NucleoOsservatore&) = delete;
  NucleoOsservatore& operator=(const NucleoOsservatore&) = delete;

  Esito<void> osserva_ricorsivo(const std::filesystem::path& cartella);

  // Reads and handles every event queued so far. False when reading failed for good (the
  // error is notified).
  bool leggi_eventi();
  // A move whose old name came last in a read and whose new name has not followed within the
  // reader's short wait: a move out of the watched trees.
  void chiudi_rinomina_in_sospeso();
  bool rinomina_in_sospeso() const;

  // Asks the reader thread to end.
  void ferma();
  int descrittore() const { return fd_; }
  int descrittore_arresto() const { return arresto_; }

  // How many folders have a watch.
  std::size_t cartelle_osservate() const;

 private:
  NucleoOsservatore(int fd, int arresto, GestoreNotifiche gestore);

  struct MossaDa {
    std::uint32_t cookie = 0;
    std::filesystem::path percorso;
    bool cartella = false;
  };

  void tratta(std::span<const char> byte);
  void tratta_evento(int wd, std::uint32_t maschera, std::uint32_t cookie, std::string_view nome);
  void chiudi_mossa();
  void cartella_entrata(const std::filesystem::path& cartella);
  void cartella_rinominata(const std::filesystem::path& vecchia,
                           const std::filesystem::path& nuova);
  void togli_albero(const std::filesystem::path& cartella);
  void riesamina();

  // Watches `cartella` and the folders below it that the walk may enter; the regular files
  // found (with a change at or after `dal`, when given) go to `file`.
  void cammina(const std::filesystem::path& cartella, std::vector<std::filesystem::path>* file,
               std::optional<timespec> dal);
  // inotify_add_watch; the watch number, or -errno.
  int aggiungi(const std::filesystem::path& cartella, bool radice);
  void notifica(TipoNotifica tipo, std::vector<std::filesystem::path> percorsi);

  int fd_;
  int arresto_;
  GestoreNotifiche gestore_;
  search::FiltroVoci filtro_;
  mutable std::mutex mutex_;  // guards everything below
  std::unordered_map<int, std::filesystem::path> cartelle_;
  std::vector<std::filesystem::path> radici_;
  std::optional<MossaDa> mossa_da_;
  // When the read before the latest one started: after an overflow the files changed since
  // then are reported, since their events may be lost.
  timespec lettura_precedente_{};
  timespec lettura_corrente_{};
};

}  // namespace velmasta::sorveglianza
