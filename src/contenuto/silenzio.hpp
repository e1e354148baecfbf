#pragma once

namespace velmasta::contenuto {

// Keeps the messages of the libraries with process-wide reporting (libtiff, poppler) off
// standard error. Cheap after the first call.
void silenzia_librerie();

}  // namespace velmasta::contenuto
