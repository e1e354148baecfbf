#pragma once

// Reading outside files (the user's) without ever blocking on them: only regular files are
// opened, so a FIFO or a device that carries a file's name cannot stall the caller.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/esito.hpp"

namespace velmasta::fs {

class FileLettura {
 public:
  // Opens a regular file for reading; anything else (folder, FIFO, device, a final link) is
  // refused.
  static Esito<FileLettura> apri(const std::filesystem::path& file);

  FileLettura(FileLettura&& altro) noexcept;
  FileLettura& operator=(FileLettura&& altro) noexcept;
  FileLettura(const FileLettura&) = delete;
  FileLettura& operator=(const FileLettura&) = delete;
  ~FileLettura();

  // The size when the file was opened.
  std::uint64_t dimensione() const { return dimensione_; }

  // At most `massimo` bytes from the start.
  Esito<std::string> leggi_inizio(std::size_t massimo);
  // The whole file.
  Esito<std::string> leggi_tutto();
  // Up to `n` bytes at `posizione` into `dest`; the count read, or an error.
  Esito<std::size_t> leggi_a(std::uint64_t posizione, void* dest, std::size_t n);

  // The open descriptor, for a library that reads it itself.
  int descrittore() const { return fd_; }
  // Gives the descriptor up once a library has taken ownership of it; this object is then
  // empty and closes nothing.
  void cedi_descrittore();

 private:
  FileLettura(int fd, std::uint64_t dimensione) : fd_(fd), dimensione_(dimensione) {}
  int fd_ = -1;
  std::uint64_t dimensione_ = 0;
};

}  // namespace velmasta::fs
