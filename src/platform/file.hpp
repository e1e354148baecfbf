#pragma once

// Reading and writing the program's own files in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::fs {

namespace stdfs = std::filesystem;

// The operating system's text for an error number: "No such file or directory (os error 2)".
std::string errore_os(int numero);

// A path as text; bytes that are not UTF-8 become U+FFFD.
std::string testo_percorso(const stdfs::path& p);

// The file's bytes, or nothing when its metadata cannot be read (following links) for any
// reason: that is the one test for "missing". A file that exists but cannot be read is an
// error with the file-system text.
Esito<std::optional<std::string>> leggi_se_presente(const stdfs::path& file,
                                                    OperazioniFile& ops = operazioni_di_sistema());

// The file's bytes, or nothing when it is not there (it, or a folder on its way, is not
// found); a look or a read that fails otherwise is the error with the file-system text.
Esito<std::optional<std::string>> leggi_se_esiste(const stdfs::path& file,
                                                  OperazioniFile& ops = operazioni_di_sistema());
// As `leggi_se_esiste`, and the bytes must be UTF-8.
Esito<std::optional<std::string>> leggi_testo_se_esiste(
    const stdfs::path& file, OperazioniFile& ops = operazioni_di_sistema());

// As `leggi_se_presente`, and the bytes must be UTF-8 ("stream did not contain valid UTF-8").
Esito<std::optional<std::string>> leggi_testo_se_presente(
    const stdfs::path& file, OperazioniFile& ops = operazioni_di_sistema());

// Creates the folder with any missing parents. By default each folder made here is private
// to the user, as the data folder must be; one that exists keeps its mode.
Esito<void> crea_cartelle(const stdfs::path& cartella,
                          std::uint32_t permessi = PERMESSI_CARTELLA_PRIVATA,
                          OperazioniFile& ops = operazioni_di_sistema());

// The modes of a store and of the folders made for it: private by default; a file the
// program writes for the desktop (the autostart entry) takes the common ones.
struct ModiStore {
  std::uint32_t file = PERMESSI_PRIVATI;
  std::uint32_t cartelle = PERMESSI_CARTELLA_PRIVATA;
};
inline constexpr ModiStore MODI_COMUNI{PERMESSI_COMUNI, PERMESSI_CARTELLA_COMUNE};

// Writes a store so that a crash at any moment leaves either the old or the new bytes:
// "<name>.tmp" is written and flushed, renamed over the file, and the folder flushed. A failure
// before the rename is the error and leaves the old bytes; once the rename is done the store
// is written, and a folder that cannot be flushed then is a line on standard error.
// The folder is created first when it is missing. A new store gets `modi.file`; one that
// replaces an existing file keeps that file's permission bits.
Esito<void> scrivi_store(const stdfs::path& file, std::string_view byte,
                         OperazioniFile& ops = operazioni_di_sistema(), ModiStore modi = {});
// The same with the temporary file named by the caller (beside the file).
Esito<void> scrivi_store(const stdfs::path& file, const stdfs::path& temporaneo,
                         std::string_view byte, OperazioniFile& ops = operazioni_di_sistema(),
                         ModiStore modi = {});

// Flushes a folder's entry list to disk.
Esito<void> sincronizza_cartella(const stdfs::path& cartella,
                                 OperazioniFile& ops = operazioni_di_sistema());

}  // namespace velmasta::fs
