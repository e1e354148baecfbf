#pragma once

// Whether the folder watch runs, and its (re)start.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/applicazione.hpp"

namespace velmasta::sorveglianza {

// Stops the running watch, then starts a new one when the settings and the prerequisites allow
// it. Never fails towards the caller; problems go to standard error.
void avvia_sorveglianza(const Applicazione& app);

// 0 ready, 1 first configuration missing, 2 destination changed since the configuration,
// 3 sources overlap the destination.
std::uint8_t controlla_prerequisiti_sorveglianza(
    const std::filesystem::path& cartella_dati,
    const std::optional<std::filesystem::path>& desktop);

}  // namespace velmasta::sorveglianza
