#pragma once

// "ripristinati.json" in the data folder: the files that an undo put back, with the size and
// time they had then. While a file keeps both, the incremental pass leaves it where the user
// wanted it, so that the next pass does not take back what the undo gave back.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/operazioni_file.hpp"
#include "search/file_record.hpp"

namespace velmasta::organizer {

struct FileRipristinato {
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;  // Unix seconds; absent before 1970
  bool operator==(const FileRipristinato&) const = default;
};

inline constexpr const char* FILE_RIPRISTINATI = "ripristinati.json";

// `modified` is written as null when absent.
json::Valore ripristinato_in_json(const FileRipristinato& f);
Esito<FileRipristinato> ripristinato_da_json(const json::Valore& v);

// An empty list when the file is missing; a damaged file is an error.
Esito<std::vector<FileRipristinato>> leggi_ripristinati(const std::filesystem::path& cartella_dati);
Esito<void> scrivi_ripristinati(const std::filesystem::path& cartella_dati,
                                const std::vector<FileRipristinato>& voci);

// The old entries in their order, less those whose path comes again in `nuovi`, then `nuovi`.
std::vector<FileRipristinato> unisci_ripristinati(const std::vector<FileRipristinato>& vecchi,
                                                  const std::vector<FileRipristinato>& nuovi);

// The entry of a regular file as it is now; none for anything else or a missing path.
std::optional<FileRipristinato> rileva_ripristinato(
    const std::string& path, fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// The entries whose file is still there with the remembered size and time.
std::vector<FileRipristinato> pota_ripristinati(
    const std::vector<FileRipristinato>& voci,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// True when the file at `path` with this size and time is one that undo put back and that
// nobody has changed since.
bool e_ripristinato(const std::vector<FileRipristinato>& voci, std::string_view path,
                    std::uint64_t size, std::optional<std::uint64_t> modified);

// The scanned files less those that undo put back and nobody has changed since (the rule of
// `e_ripristinato`, looked up by path).
std::vector<search::FileRecord> escludi_ripristinati(std::vector<search::FileRecord> file,
                                                     const std::vector<FileRipristinato>& voci);

// Adds the files an undo has just put back. The store is the program's own memory: when it is
// damaged it is replaced, so that at least these files are remembered.
Esito<void> ricorda_ripristinati(const std::filesystem::path& cartella_dati,
                                 const std::vector<FileRipristinato>& nuovi);

}  // namespace velmasta::organizer
