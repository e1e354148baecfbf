#pragma once

// A plan comes back from the page, so before the mover sees it each origin is checked against
// the places that the scan of the configured scope can list.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "organizer/esecuzione.hpp"
#include "organizer/piano.hpp"

namespace velmasta::lib {

inline constexpr const char* FUORI_AMBITO = "file fuori dalle cartelle da organizzare";

struct AmbitoPiano {
  std::vector<std::string> radici;  // the sources as stored, or the drive roots
  bool tutto_il_pc = false;
  std::string destinazione;  // trimmed
  std::filesystem::path cartella_dati;
};

struct PianoVagliato {
  organizer::PianoVelmasto piano;  // the entries the mover may see, in plan order
  std::vector<bool> ammesso;       // one per entry of the original plan
};

// An origin passes when it is an absolute path without "." or ".." pieces, lies below one of
// the roots (pieces between "/" compared exactly) with no link among the folders between the
// root and the file, is not inside the data folder (by name or where its folder really is),
// and, for the whole computer, is not one that the walk passes over (/tmp below "/",
// protected folders, the destination).
PianoVagliato vaglia_piano(const organizer::PianoVelmasto& piano, const AmbitoPiano& ambito);

// The failures in plan order: each refused entry with FUORI_AMBITO, the mover's own in between.
std::vector<organizer::SpostamentoFallito> unisci_falliti(
    const organizer::PianoVelmasto& piano, const std::vector<bool>& ammesso,
    std::vector<organizer::SpostamentoFallito> del_motore);

}  // namespace velmasta::lib
