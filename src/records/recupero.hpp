#pragma once

// Start-up recovery of runs that a crash cut short: their line journals are folded into
// "diario.json" so that such a run can still be undone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "records/diario.hpp"

namespace velmasta::records {

// The run that a line journal's bytes describe; nothing when they hold no move. Reading stops
// at the first bad line, keeping what came before it.
std::optional<VoceDiario> ricostruisci_voce(std::string_view byte);

// Appends every left-behind run to the journal of runs and removes its line journal, together
// with what an interrupted copy left; returns the number of runs appended. Never fails.
std::uint32_t recupera_registri_orfani(const std::filesystem::path& cartella_dati);

}  // namespace velmasta::records
