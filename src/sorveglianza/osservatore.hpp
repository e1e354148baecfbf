#pragma once

// The file-system watcher: recursive watches on folders, on the platform's native change
// notifications, delivering events with absolute paths to a handler on the watcher's own
// thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/esito.hpp"

namespace velmasta::sorveglianza {

enum class TipoNotifica {
  Creazione,   // a new entry, or one moved in from outside the watched folders
  Rimozione,   // an entry gone, or moved out of the watched folders
  Modifica,    // anything else
  RinominaDa,  // the old name of a rename, alone
  RinominaA,   // the new name of a rename, alone
  Rinomina,    // both names of one rename, old name first
  // A watched folder (as it was handed to `osserva_ricorsivo`) that the watch no longer sees
  // whole: removed, moved away, its file system gone, or folders below it left without a watch
  // by the system's limit.
  Irraggiungibile,
};

struct EventoFile {
  TipoNotifica tipo = TipoNotifica::Modifica;
  std::vector<std::filesystem::path> percorsi;
};

// One notification: an event, or the watcher's error text.
using NotificaFile = Esito<EventoFile>;
using GestoreNotifiche = std::function<void(NotificaFile)>;

// A test's stand-in for the system refusing a folder's watch: the error number to fail with
// (ENOSPC for the per-user limit), or 0 for the platform's own call.
using GuastoOsservazione = std::function<int(const std::filesystem::path& cartella)>;

class NucleoOsservatore;

class OsservatoreCartelle {
 public:
  // The handler runs on the watcher's own thread, which holds it until the watcher has
  // stopped; the error is the platform's text.
  static Esito<std::unique_ptr<OsservatoreCartelle>> crea(GestoreNotifiche gestore,
                                                          GuastoOsservazione guasto = {});

  // Watches the folder and every folder below it; the error text when the folder itself
  // cannot be watched. Sub-folders that cannot be watched are passed over, and so are those
  // the protected-folder test flags (their events would register nothing). Gives how many
  // folders below it the system's limit on watches left without one (said on standard error).
  Esito<std::size_t> osserva_ricorsivo(const std::filesystem::path& cartella);

  // The inotify core, for tests that hand it events the kernel sends only with privileges.
  const std::shared_ptr<NucleoOsservatore>& nucleo() const { return nucleo_; }

  // Stops the watcher without waiting for its thread, which lets go of the handler as it ends.
  ~OsservatoreCartelle();

  OsservatoreCartelle(const OsservatoreCartelle&) = delete;
  OsservatoreCartelle& operator=(const OsservatoreCartelle&) = delete;

 private:
  explicit OsservatoreCartelle(std::shared_ptr<NucleoOsservatore> nucleo)
      : nucleo_(std::move(nucleo)) {}
  std::shared_ptr<NucleoOsservatore> nucleo_;
};

}  // namespace velmasta::sorveglianza
