/*
 * Builds percent-encoded file URIs and replaces the application's open and reveal callbacks with
 * ones that only report each request as a line through `annota` and always succeed.
 */
#include "lib/senza_schermo.hpp"

#include "platform/file.hpp"

namespace velmasta::lib {

std::string uri_di_file(const std::filesystem::path& percorso) {
  static constexpr char CIFRE[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // Each byte of the native path is read as unsigned, so a UTF-8 byte above 127 is encoded rather
  // than sign-extended.
  for (unsigned char c : percorso.native()) {
    bool libero = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (libero) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // The high nibble comes first, so 'é' in UTF-8 (0xC3 0xA9) becomes "%C3%A9" and a space
      // becomes "%20".
      uri += CIFRE[c >> 4];
      uri += CIFRE[c & 15];
    }
  }
  return uri;
}

void usa_aperture_senza_schermo(Applicazione& app,
                                std::function<void(const std::string& riga)> annota) {
  // `annota` is copied into each lambda, so the callbacks stay usable after this function returns.
  app.apri_percorso = [annota](const std::filesystem::path& p) -> Esito<void> {
    annota("apri: " + uri_di_file(p));
    return {};
  };
  app.apri_indirizzo = [annota](const std::string& indirizzo) -> Esito<void> {
    annota("apri: " + indirizzo);
    return {};
  };
  app.rivela_percorso = [annota](const std::filesystem::path& p) -> Esito<void> {
    // A reveal reports the plain path text, not a URI.
    annota("rivela: " + fs::testo_percorso(p));
    return {};
  };
}

}  // namespace velmasta::lib
