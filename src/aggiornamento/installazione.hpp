#pragma once

// An update on its way to taking the program file's place: received into a new file beside the
// program (the same folder, so the same file system), then renamed over the program file.
// The old file is thus either whole or replaced whole, never half written.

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

}  // namespace velmasta::aggiornamento
