#pragma once

// Moving one of the user's files, for the run of a plan and for undo alike.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/operazioni_file.hpp"
#include "platform/spostamento_sicuro.hpp"

namespace velmasta::organizer {

// The name tried when `nome` is taken: "fattura (2).pdf", "archivio.tar (2).gz", "LEGGIMI (2)",
// ".profile (2)" (a name whose only dot is its first character has no extension).
std::string nome_numerato(std::string_view nome, std::uint64_t n);

// Moves the file at `da` to `a`, creating the folders of `a` that are missing. Nothing is ever
// replaced: when something is at `a` by the time of the move, the answer is Occupato and the
// file stays at `da`. Across volumes the file is copied, verified and only then removed, with
// the copy's temporary file recorded in `file_copia` meanwhile. Errors: the file system's
// text, "copia fallita: {}", "copia incompleta", "originale non rimosso: {}".
Esito<fs::Posto> sposta_file(const std::filesystem::path& da, const std::filesystem::path& a,
                             const std::filesystem::path& file_copia, fs::OperazioniFile& ops);

// The same, for a caller that has made the folder of `a` itself.
Esito<fs::Posto> sposta_in_cartella_pronta(const std::filesystem::path& da,
                                           const std::filesystem::path& a,
                                           const std::filesystem::path& file_copia,
                                           fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
