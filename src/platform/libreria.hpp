#pragma once

// A shared library loaded at run time, and the folder of the running program (where a
// library shipped beside it lives).

#include <filesystem>
#include <optional>
#include <string>

namespace velmasta::libreria {

class LibreriaDinamica {
 public:
  // Loads the library: a name without a folder goes through the system's standard search,
  // a path is loaded as it stands. Nothing when it does not load.
  static std::optional<LibreriaDinamica> carica(const std::filesystem::path& file);

  LibreriaDinamica(LibreriaDinamica&& altra) noexcept;
  LibreriaDinamica& operator=(LibreriaDinamica&& altra) noexcept;
  LibreriaDinamica(const LibreriaDinamica&) = delete;
  LibreriaDinamica& operator=(const LibreriaDinamica&) = delete;
  // Unloads the library.
  ~LibreriaDinamica();

  // The address of an exported symbol, or null.
  void* simbolo(const std::string& nome) const;

 private:
  explicit LibreriaDinamica(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

// The folder of the running program's executable, when it can be determined.
std::optional<std::filesystem::path> cartella_eseguibile();

}  // namespace velmasta::libreria
