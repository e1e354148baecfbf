#pragma once

// Small routines of the shell's folder watch: the folders to watch, the paths to ignore during
// an undo, folder texts for messages, the pruning of the watcher's two tables, and the reply of
// the watch-state command. All pure: none reads a file or fails.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "records/diario.hpp"

namespace velmasta::organizer {

using Istante = std::chrono::steady_clock::time_point;

// A file's size and last-write time exactly as the file system reports it.
struct FirmaFile {
  std::uint64_t dimensione = 0;
  std::filesystem::file_time_type modificato{};
  bool operator==(const FirmaFile&) const = default;
};

// A registered file waiting to settle.
struct VoceInSospeso {
  FirmaFile firma;
  Istante stabile_da{};
  bool cambiato = false;
};

struct HashPercorso {
  std::size_t operator()(const std::filesystem::path& p) const noexcept {
    return std::filesystem::hash_value(p);
  }
};

using TabellaIgnorati = std::unordered_map<std::filesystem::path, Istante, HashPercorso>;
using TabellaInSospeso = std::unordered_map<std::filesystem::path, VoceInSospeso, HashPercorso>;

struct StatoSorveglianzaReale {
  bool attiva = false;
  std::optional<std::string> motivo;
};

// Each text trimmed of white space at both ends; blank texts dropped.
std::vector<std::string> raccogli_cartelle_valide(const std::vector<std::string>& cartelle);

// The `da` text of each move, unchanged, as a path: what an undo is about to put back.
std::vector<std::filesystem::path> percorsi_in_testo(
    const std::vector<records::MovimentoDiario>& movimenti);

// Each text, unchanged, as a path.
std::vector<std::filesystem::path> percorsi_in_testo_2(const std::vector<std::string>& cartelle);

// Each path's display text.
std::vector<std::string> cartelle_non_raggiungibili(const std::vector<std::filesystem::path>& p);

// Each path's display text between « and ».
std::vector<std::string> formatta_elenco(const std::vector<std::filesystem::path>& percorsi);

// Removes the entries whose deadline is not later than `adesso`.
void scarta_eventi_vecchi(TabellaIgnorati& ignorati, Istante adesso);

// Keeps only the entries seen changing less than `attesa` before `adesso`.
void scarta_voci_scadute(TabellaInSospeso& in_sospeso, Istante adesso,
                         std::chrono::steady_clock::duration attesa);

std::string serializza_stato_sorveglianza_reale(const StatoSorveglianzaReale& stato);

}  // namespace velmasta::organizer
