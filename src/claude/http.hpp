#pragma once

// A small blocking HTTP client for the model endpoint: one POST at a time, two time-outs (the
// answer's head, then its body), no redirects.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/esito.hpp"

namespace velmasta::claude {

// No answer of the model comes near this; a larger body is not read further.
inline constexpr std::size_t CORPO_MASSIMO = std::size_t{32} << 20;

struct LimitiHttp {
  // From the start of sending until the status and headers have arrived.
  std::chrono::milliseconds testa{30'000};
  // Then for the whole body.
  std::chrono::milliseconds corpo{30'000};
};

using Intestazione = std::pair<std::string, std::string>;

struct RispostaHttp {
  long stato = 0;
  std::string corpo;
  // The HTTP layer's text when the body could not be read whole, or was larger than
  // CORPO_MASSIMO (then only its beginning was read).
  std::optional<std::string> errore_corpo;
};

// The scheme (lower-cased) and the host of a URL as the client reads it.
struct OrigineUrl {
  std::string schema;
  std::string host;  // an IPv6 address in brackets
};
// Nothing when the client cannot read the URL.
std::optional<OrigineUrl> origine_url(const std::string& url);

class ClienteHttp {
 public:
  explicit ClienteHttp(LimitiHttp limiti = {});

  // Sends the headers in the given order. Fails with the HTTP layer's text when no answer
  // head arrived: invalid URL or header value, connection, TLS, time-out.
  Esito<RispostaHttp> invia_post(const std::string& url,
                                 const std::vector<Intestazione>& intestazioni,
                                 std::string_view corpo);

 private:
  LimitiHttp limiti_;
  // The transfer engine; it keeps open connections between requests.
  std::unique_ptr<void, void (*)(void*)> motore_;
};

// The standard reason phrase of a status code, or the fixed text for codes without one.
std::string_view motivo_standard(long stato);

}  // namespace velmasta::claude
