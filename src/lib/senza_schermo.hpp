#pragma once

// The opener and the file manager without a display, for the tests and the command driver:
// each request is told as a line and succeeds.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/applicazione.hpp"

namespace velmasta::lib {

// The file URI of an absolute path: every byte other than the unreserved ones and "/" is
// percent-encoded.
std::string uri_di_file(const std::filesystem::path& percorso);

// `annota` hears "apri: URI" (a file as its file URI, a web address as given) and
// "rivela: PATH".
void usa_aperture_senza_schermo(Applicazione& app,
                                std::function<void(const std::string& riga)> annota);

}  // namespace velmasta::lib
