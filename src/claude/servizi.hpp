#pragma once

#include "platform/applicazione.hpp"

namespace velmasta::claude {

// Connects the real credential supplier and model client to the application handle.
void collega_servizi_modello(Applicazione& app);

}  // namespace velmasta::claude
