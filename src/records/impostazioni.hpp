#pragma once

// The folder settings and their store "impostazioni.json".

#include <filesystem>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::records {

struct Impostazioni {
  std::vector<std::string> sorgenti;
  bool tutto_il_pc = false;
  std::string destinazione;
  bool notifiche = true;
  bool sorveglianza = true;
  bool operator==(const Impostazioni&) const = default;
};

inline constexpr const char* FILE_IMPOSTAZIONI = "impostazioni.json";

// What the scan, the mover and the pass use of the stored folders. A value holding a control
// character cannot name a folder (a NUL would cut it short at the system call), so it counts
// as absent: the destination, trimmed, or else the empty text; the sources as stored, in
// their order, without such entries.
std::string destinazione_in_uso(const Impostazioni& impostazioni);
std::vector<std::string> sorgenti_in_uso(const Impostazioni& impostazioni);

json::Valore impostazioni_in_json(const Impostazioni& i);
Esito<Impostazioni> impostazioni_da_json(const json::Valore& v);

// Defaults when the file is missing; an unreadable or invalid file is an error.
Esito<Impostazioni> leggi_impostazioni(const std::filesystem::path& cartella_dati);
// Returns the written file's path as text.
Esito<std::string> scrivi_impostazioni(const std::filesystem::path& cartella_dati,
                                       const Impostazioni& impostazioni);

// Bodies of the settings commands.
Esito<bool> leggi_notifiche_attive(const Applicazione& app);
Esito<void> salva_notifiche_attive(const Applicazione& app, bool attive);
Esito<bool> leggi_sorveglianza_attiva(const Applicazione& app);
Esito<void> salva_sorveglianza_attiva(const Applicazione& app, bool attiva);
Esito<Impostazioni> leggi_impostazioni_app(const Applicazione& app);
// Validates a new choice of folders and saves it; returns the file's path as text.
Esito<std::string> valida_e_salva_cartelle(const Applicazione& app, const Impostazioni& nuove);

}  // namespace velmasta::records
