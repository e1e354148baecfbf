#pragma once

// The scan: the files of known kinds under one or more roots.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sistema.hpp"
#include "platform/unita.hpp"
#include "records/impostazioni.hpp"
#include "search/file_record.hpp"

namespace velmasta::search {

// As an excluded path it matches nothing: no walked path begins with this component.
inline constexpr std::string_view NESSUNA_ESCLUSIONE{"\0__nessuna_esclusione__", 23};

// Walks one root; entries at or below `escluso` are skipped, and so is the excluded folder
// reached under another name (FiltroVoci::dei_luoghi). Never fails: errors are diagnostic
// lines on standard error and the entry concerned is left out.
EsitoScansione scansiona_cartella(std::string_view radice, std::string_view escluso);

// One root with no exclusion; the unhandled extensions are dropped.
std::vector<FileRecord> scansiona_percorso(std::string_view radice);

// The configured scope of an organising scan: every drive root for the whole computer, else
// the sources in use, then the exempted folders they hold below a protected tree, once
// (radici_esenti); the destination in use and the data folder are excluded, so the program
// never organises its own stores. Overlapping sources list files twice.
EsitoScansione scansiona_sorgenti(const records::Impostazioni& impostazioni,
                                  const std::filesystem::path& cartella_dati);
// The same with the drive roots of the whole computer, and the zones, given by the caller.
EsitoScansione scansiona_sorgenti(
    const records::Impostazioni& impostazioni, const std::vector<std::string>& radici_unita,
    const std::filesystem::path& cartella_dati,
    const sistema::ZoneProtette& zone = sistema::ZoneProtette::della_piattaforma());

using unita::list_drive_roots;

}  // namespace velmasta::search
