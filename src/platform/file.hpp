#pragma once

// Reading and writing the program's own files in the data folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::fs {

namespace stdfs = std::filesystem;

// The operating system's text for an error number: "No such file or directory (os error 2)".
std::string errore_os(int numero);

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string testo_percorso(const stdfs::path& p);

// The file's bytes, or nothing when its metadata cannot be read (following links) for any
// reason: that is the one test for "missing". A file that exists but cannot be read is an
// error with the file-system text.
Esito<std::optional<std::string>> leggi_se_presente(const stdfs::path& file);

// As above, and the bytes must be UTF-8 ("stream did not contain valid UTF-8").
Esito<std::optional<std::string>> leggi_testo_se_presente(const stdfs::path& file);

// Creates the folder with any missing parents.
Esito<void> crea_cartelle(const stdfs::path& cartella);

// Writes a store so that a crash at any moment leaves either the old or the new bytes:
// "<name>.tmp" is written and flushed, renamed over the file, and the folder flushed.
// The folder is created first when it is missing.
Esito<void> scrivi_store(const stdfs::path& file, std::string_view byte);
// The same with the temporary file named by the caller (beside the file).
Esito<void> scrivi_store(const stdfs::path& file, const stdfs::path& temporaneo,
                         std::string_view byte);

// Flushes a folder's entry list to disk.
Esito<void> sincronizza_cartella(const stdfs::path& cartella);

}  // namespace velmasta::fs
