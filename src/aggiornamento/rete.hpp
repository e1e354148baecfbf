#pragma once

// Fetching the update manifest and the update itself: HTTPS only, redirects followed only to
// another allowed address and at most five times, a cap on the size of every body received
// and limits on time, so that no answer can keep the caller waiting for ever.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::aggiornamento {

inline constexpr std::chrono::milliseconds SENZA_LIMITE{0};

struct RegoleRete {
  // The tests' setting: plain HTTP is allowed too, to 127.0.0.1 only.
  bool http_locale = false;
  // The most a 2xx body may hold.
  std::uint64_t massimo_byte = 0;
  // The whole transfer, redirects included; SENZA_LIMITE for none.
  std::chrono::milliseconds tempo_massimo = SENZA_LIMITE;
  // The longest time without a byte received, from the request on.
  std::chrono::milliseconds attesa_massima{30'000};
};

inline constexpr int RINVII_MASSIMI = 5;
// The most that the body of a redirect or of an error answer may hold; it is read and dropped.
inline constexpr std::uint64_t MASSIMO_ALTRE_RISPOSTE = std::uint64_t{1} << 20;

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
