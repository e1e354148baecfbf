#pragma once

// The two files of plan building in the data folder: "plan.json", the last plan the user
// saved (written, never read back), and "struttura.json", the folder structure in use.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "organizer/piano.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::organizer {

inline constexpr const char* FILE_PIANO = "plan.json";
inline constexpr const char* FILE_STRUTTURA = "struttura.json";

struct Struttura {
  std::vector<std::string> cartelle;
  std::string destinazione;
  std::uint64_t creato = 0;
  bool operator==(const Struttura&) const = default;
};

json::Valore struttura_in_json(const Struttura& s);
Esito<Struttura> struttura_da_json(const json::Valore& v);

// Writes "plan.json" into the application's data folder; returns the file's full path.
Esito<std::string> salva_piano(const Applicazione& app, const PianoVelmasto& piano);

// Absent when the file is missing or cannot be read as a structure, whatever the reason.
std::optional<Struttura> carica_struttura(const std::filesystem::path& cartella_dati);
Esito<void> salva_struttura(const std::filesystem::path& cartella_dati, const Struttura& s);

// The existing list whole, then each added folder not already in the result (exact text).
std::vector<std::string> unisci_cartelle(const std::vector<std::string>& esistenti,
                                         const std::vector<std::string>& aggiunte);

}  // namespace velmasta::organizer
