#pragma once

// The interview profile: the user's ten answers, their store "profile.json" and the profile
// text that every model request carries.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/applicazione.hpp"

namespace velmasta::records {

struct ProfiloUtente {
  std::string occupazione;
  std::string uso_pc;
  bool ha_clienti = false;
  std::vector<std::string> raggruppa_per;
  std::vector<std::string> tipi_file;
  std::vector<std::string> cartelle_pilastro;
  std::string separa_per_data;
  std::string dettaglio_cartelle;
  std::string lingua_nomi;
  std::vector<std::string> escludi;
  bool operator==(const ProfiloUtente&) const = default;
};

inline constexpr const char* FILE_PROFILO = "profile.json";

json::Valore profilo_in_json(const ProfiloUtente& p);

// The reply of `load_profile`: the compact object, or `null` when there is no profile.
std::string serializza_profilo(const std::optional<ProfiloUtente>& p);

// A parsed value (a command's argument) and the stored text; every key is required.
Esito<ProfiloUtente> deserializza_profilo_valore(const json::Valore& v);
Esito<ProfiloUtente> deserializza_profilo_testo(std::string_view testo);

// Nothing when "profile.json" is missing; an unreadable or invalid file is an error.
Esito<std::optional<ProfiloUtente>> leggi_profilo(const std::filesystem::path& cartella);
Esito<std::optional<ProfiloUtente>> leggi_profilo_app(const Applicazione& app);

// Stores the profile; returns the written file's path as text.
Esito<std::string> salva_profilo(const Applicazione& app, ProfiloUtente profilo);

// The one-paragraph Italian description of the user sent with every model request.
std::string descrivi_profilo(const ProfiloUtente& p);

}  // namespace velmasta::records
