#pragma once

// Fetching the update manifest and the update itself: HTTPS only, redirects followed only to
// another allowed address and at most five times, and a cap on the size of what is received.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::aggiornamento {

struct RegoleRete {
  // The tests' setting: plain HTTP is allowed too, to 127.0.0.1 only.
  bool http_locale = false;
  std::uint64_t massimo_byte = 0;
};

inline constexpr int RINVII_MASSIMI = 5;

// An http or https address whose host is 127.0.0.1.
bool indirizzo_locale(std::string_view url);
// HTTPS anywhere; plain HTTP only as `http_locale` allows.
bool indirizzo_ammesso(std::string_view url, const RegoleRete& regole);

// Receives the body of the final answer piece by piece; an error from `ricevi` ends the
// transfer with that error. Anything but a 2xx answer at the end is an error.
using Ricevitore = std::function<Esito<void>(std::string_view pezzo)>;
Esito<void> scarica(const std::string& url, const RegoleRete& regole, const Ricevitore& ricevi);

// The whole body as text.
Esito<std::string> scarica_testo(const std::string& url, const RegoleRete& regole);

}  // namespace velmasta::aggiornamento
