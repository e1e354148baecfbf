#pragma once

// A file of the data folder held under an exclusive advisory lock (flock) for as long as the
// object lives. A run's line journal is held this way, so that the start-up recovery of
// another process of the program leaves a journal that is still being written alone.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

struct ErroreApertura {
  std::string testo;  // the file-system text
  int numero = 0;     // its errno: EWOULDBLOCK when another open file holds the lock, EEXIST
                      // when a new file was asked for and the name is taken
  bool bloccato() const;
};

class FileBloccato {
 public:
  // Opens a regular file for reading and writing, never through a link and never truncating
  // it, and takes the lock without waiting. With Apertura::CreaSeManca a missing file is made,
  // with Apertura::SoloNuova only a new one. When the name no longer leads to the locked file
  // (removed or replaced in the meantime), it opens the name again, so the lock always guards
  // the file that the name shows; a new file whose name was taken over meanwhile is EEXIST.
  static std::expected<FileBloccato, ErroreApertura> apri(
      const std::filesystem::path& file, Apertura apertura,
      OperazioniFile& ops = operazioni_di_sistema(), std::uint32_t permessi = PERMESSI_PRIVATI);

  FileBloccato(FileBloccato&& altro) noexcept = default;
  FileBloccato& operator=(FileBloccato&& altro) noexcept = default;
  FileBloccato(const FileBloccato&) = delete;
  FileBloccato& operator=(const FileBloccato&) = delete;
  // Closes the file, which releases the lock.
  ~FileBloccato() = default;

  const std::filesystem::path& percorso() const { return percorso_; }
  // Where the next write goes: the file's length when opened, moved by writes and cuts.
  std::uint64_t fine() const { return fine_; }

  Esito<std::string> leggi_tutto() const;
  // Writes the line and a line feed at the end in one write, continuing a partial write. When
  // that fails the file is cut back to where the line began, so that it only ever holds whole
  // lines (a torn one would glue the next line to it).
  Esito<void> aggiungi_riga(std::string_view riga);
  // Cuts the file to `lunghezza` bytes; the next write goes there.
  Esito<void> tronca(std::uint64_t lunghezza);
  // Removes the file's name, while the lock is still held; when that fails, empties the file
  // instead, so that what it held can never be read again. Then closes it.
  void elimina() &&;

 private:
  FileBloccato(DescrittoreAperto fd, std::filesystem::path percorso, std::uint64_t fine)
      : fd_(std::move(fd)), percorso_(std::move(percorso)), fine_(fine) {}
  DescrittoreAperto fd_;
  std::filesystem::path percorso_;
  std::uint64_t fine_ = 0;
};

}  // namespace velmasta::fs
