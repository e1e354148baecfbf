#pragma once

// The pieces of absolute paths, as the platform splits them, for the walks of the engine.

#include "platform/pezzi_percorso.hpp"

namespace velmasta::organizer {

using fs::inizia_con;
using fs::Pezzi;
using fs::pezzi_assoluti;
using fs::radice_che_contiene;
using fs::sotto_a;

}  // namespace velmasta::organizer
