#pragma once

#include <string>

#include "platform/applicazione.hpp"

namespace velmasta::records {

// Shows a desktop notification titled "Velmasta" when the settings allow it, and also when
// the data folder or the settings cannot be read. Failures of the facility are ignored.
void invia_notifica(const Applicazione& app, std::string testo);

}  // namespace velmasta::records
