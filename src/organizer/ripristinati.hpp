#pragma once

// What the incremental pass makes of "ripristinati.json" (the store itself is with the other
// records): the scanned files that an undo put back and nobody has changed since stay out.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/operazioni_file.hpp"
#include "records/ripristinati.hpp"
#include "search/file_record.hpp"

namespace velmasta::organizer {

using records::FILE_RIPRISTINATI;
using records::FileRipristinato;
using records::leggi_ripristinati;
using records::ricorda_ripristinati;
using records::rileva_ripristinato;
using records::ripristinato;
using records::scrivi_ripristinati;

// The entries whose file is still there with the remembered size and time, or cannot be looked
// at now.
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

}  // namespace velmasta::organizer
