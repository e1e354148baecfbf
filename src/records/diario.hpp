#pragma once

// The journal of runs "diario.json": every run that moved files, oldest first, so that the
// last one can be undone and the user can see what happened.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::records {

struct MovimentoDiario {
  std::string da;
  std::string a;
  bool rinominato = false;
  bool operator==(const MovimentoDiario&) const = default;
};

struct VoceDiario {
  std::string id_run;
  std::uint64_t creato = 0;
  std::string destinazione_root;
  std::vector<MovimentoDiario> spostamenti;
  std::vector<std::string> cartelle_create;
  bool operator==(const VoceDiario&) const = default;
};

struct UltimaEsecuzione {
  std::string id_run;
  std::uint32_t spostati = 0;
  std::uint64_t creato = 0;
  bool operator==(const UltimaEsecuzione&) const = default;
};

struct StatoDiario {
  bool annullabile = false;
  std::optional<UltimaEsecuzione> ultimo;
  std::uint32_t totale_spostati = 0;
  std::vector<MovimentoDiario> ultimi_spostamenti;
  std::vector<std::string> ultime_cartelle_create;
  bool operator==(const StatoDiario&) const = default;
};

inline constexpr const char* FILE_DIARIO = "diario.json";

json::Valore movimento_in_json(const MovimentoDiario& m);
json::Valore voce_in_json(const VoceDiario& v);
// The reply of `storico_movimenti`, compacted by the caller.
json::Valore voci_in_json(const std::vector<VoceDiario>& voci);
// The reply of `stato_diario`, compacted by the caller.
json::Valore stato_diario_in_json(const StatoDiario& s);

Esito<MovimentoDiario> movimento_da_json(const json::Valore& v);
Esito<VoceDiario> voce_da_json(const json::Valore& v);
Esito<std::vector<VoceDiario>> voci_da_testo(std::string_view testo);

// An empty list when the file is missing; an unreadable or damaged file is an error, and so is
// a look at the file that fails for another reason than its absence.
Esito<std::vector<VoceDiario>> leggi_diario(const std::filesystem::path& cartella_dati,
                                            fs::OperazioniFile& ops = fs::operazioni_di_sistema());
// Replaces the whole journal; a crash at any moment leaves the old or the new one.
Esito<void> scrivi_diario(const std::filesystem::path& cartella_dati,
                          const std::vector<VoceDiario>& voci,
                          fs::OperazioniFile& ops = fs::operazioni_di_sistema());
// Appends one run; a journal that cannot be read is left untouched.
Esito<void> aggiungi_voce_diario(const std::filesystem::path& cartella_dati, const VoceDiario& voce,
                                 fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Newest first; empty when the journal cannot be read.
std::vector<VoceDiario> leggi_storico(const std::filesystem::path& cartella_dati);
// The summary of the dashboard; the empty summary when the journal cannot be read.
StatoDiario riassumi_diario(const std::filesystem::path& cartella_dati);

}  // namespace velmasta::records
