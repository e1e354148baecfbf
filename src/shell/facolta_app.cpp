// The app facility: the program's version and the toolkit's.

#include <string>

#include "lib/configurazione.hpp"
#include "shell/facolta.hpp"

namespace velmasta::shell {
namespace {

// Answers with the program's version constant, wrapped by risposta_valore like every other
// facility value; the call's arguments are ignored.
void versione(const ChiamataFacolta&, lib::Rispondi rispondi) {
  rispondi(risposta_valore(std::string(lib::VERSIONE)));
}

void versione_toolkit(const ChiamataFacolta&, lib::Rispondi rispondi) {
  // Reads the version of the WebKitGTK library linked at run time, as "major.minor.micro": 2, 44
  // and 1 give "2.44.1".
  rispondi(risposta_valore(std::to_string(webkit_get_major_version()) + "." +
                           std::to_string(webkit_get_minor_version()) + "." +
                           std::to_string(webkit_get_micro_version())));
}

}  // namespace

VELMASTA_FACOLTA("plugin:app|version", versione);
VELMASTA_FACOLTA("plugin:app|toolkit_version", versione_toolkit);

}  // namespace velmasta::shell
