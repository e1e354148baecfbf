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
};

struct EventoFile {
  TipoNotifica tipo = TipoNotifica::Modifica;
  std::vector<std::filesystem::path> percorsi;
};

// One notification: an event, or the watcher's error text.
using NotificaFile = Esito<EventoFile>;
using GestoreNotifiche = std::function<void(NotificaFile)>;

class NucleoOsservatore;

class OsservatoreCartelle {
 public:
  // The handler runs on the watcher's own thread, which holds it until the watcher has
  // stopped; the error is the platform's text.
  static Esito<std::unique_ptr<OsservatoreCartelle>> crea(GestoreNotifiche gestore);

  // Watches the folder and every folder below it; the error text when the folder itself
  // cannot be watched. Sub-folders that cannot be watched are passed over, and so are those
  // the protected-folder test flags (their events would register nothing).
  Esito<void> osserva_ricorsivo(const std::filesystem::path& cartella);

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
