#pragma once

// An update on its way to taking the program file's place: received into a new file beside the
// program (the same folder, so the same file system), then renamed over the program file.
// The old file is thus either whole or replaced whole, never half written.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::aggiornamento {

class FileScaricato {
 public:
  // A new file with a name of its own beside `programma`.
  static Esito<FileScaricato> crea_accanto(const std::filesystem::path& programma,
                                           fs::OperazioniFile& ops);

  FileScaricato(FileScaricato&& altro) noexcept;
  FileScaricato& operator=(FileScaricato&&) = delete;
  FileScaricato(const FileScaricato&) = delete;
  FileScaricato& operator=(const FileScaricato&) = delete;
  // Removes the file unless it was installed.
  ~FileScaricato();

  const std::filesystem::path& percorso() const { return percorso_; }

  Esito<void> scrivi(std::string_view pezzo);
  // Flushes what was written to disk.
  Esito<void> completa();
  // Gives the file the program file's permission bits and renames it over the program file.
  Esito<void> installa(const std::filesystem::path& programma);

 private:
  FileScaricato(fs::OperazioniFile& ops, std::filesystem::path percorso, int fd)
      : ops_(&ops), percorso_(std::move(percorso)), fd_(fd) {}
  void rilascia();

  fs::OperazioniFile* ops_;
  std::filesystem::path percorso_;
  int fd_ = -1;
};

// Removes the downloads that this program left beside its file when it ended in the middle of
// one: regular files of this user whose name is one that `crea_accanto` gives. Links, folders,
// other users' files and any other name are left alone. Only for a process that holds the
// single-instance lock and has started no download yet. Returns how many it removed.
std::size_t rimuovi_scaricamenti_rimasti(const std::filesystem::path& programma,
                                         fs::OperazioniFile& ops);

}  // namespace velmasta::aggiornamento
