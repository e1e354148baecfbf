#pragma once

// A large file of the program read in one go by mapping it: its pages come straight from
// the page cache, with no buffer of the program's own to fill.

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::fs {

class FileMappato {
 public:
  // Nothing when the file's metadata cannot be read; an error when it exists but is not a
  // regular file or cannot be mapped. The file must not be cut short while it is mapped:
  // the program replaces its files by renaming, never in place.
  static Esito<std::optional<FileMappato>> apri_se_presente(const std::filesystem::path& file);

  FileMappato(FileMappato&& altro) noexcept;
  FileMappato& operator=(FileMappato&& altro) noexcept;
  FileMappato(const FileMappato&) = delete;
  FileMappato& operator=(const FileMappato&) = delete;
  ~FileMappato();

  std::string_view byte() const { return {dati_, lunghezza_}; }

 private:
  FileMappato(const char* dati, std::size_t lunghezza) : dati_(dati), lunghezza_(lunghezza) {}
  const char* dati_ = nullptr;
  std::size_t lunghezza_ = 0;
};

}  // namespace velmasta::fs
