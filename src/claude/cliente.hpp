#pragma once

// The language-model client: one HTTPS endpoint taking messages with forced tool use. Every
// request offers exactly one tool and asks the model to call it; the tool's input is the answer.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "claude/assistente.hpp"
#include "claude/http.hpp"

namespace velmasta::claude {

inline constexpr std::string_view ENDPOINT_PREDEFINITO = "https://api.velmasta.app/v1/messages";

struct TempiCliente {
  LimitiHttp http;
  // Wait before attempt n + 1 is n times this.
  std::chrono::milliseconds passo_attesa{500};
};

// One block of a user message with content blocks.
struct Testo {
  std::string testo;
};
struct Immagine {
  std::string media_type;
  std::string dati_base64;
};
using BloccoContenuto = std::variant<Testo, Immagine>;

// Made for one organising pass and dropped at its end; used from one thread.
class ClienteClaude final : public Assistente {
 public:
  ClienteClaude(std::string token, ClienteHttp http, std::chrono::milliseconds passo_attesa);

  Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente& profilo,
                                                     const RiassuntoFile& riassunto) override;
  Esito<std::vector<EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<search::FileRecord>& file) override;
  Esito<std::vector<AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<FileConAnteprima>& file) override;

  std::string token;
  ClienteHttp http;
  std::chrono::milliseconds passo_attesa;
};

ClienteClaude crea_cliente_claude(std::string token, TempiCliente tempi = {});

// The failure of one exchange.
struct ErroreRichiesta {
  std::string testo;
  bool ripetibile = false;
};

// The endpoint, read again at every attempt: VELMASTA_API_URL when set to valid UTF-8 (even
// empty), else the built-in one.
std::string indirizzo_endpoint();

// True when the credential would travel in clear: plain http to a host other than this machine
// (127.0.0.0/8, ::1, "localhost"). Such an address is refused before anything is sent.
bool in_chiaro_fuori_da_qui(const std::string& url);

// Compact JSON with the members of every object in ascending byte order of their keys.
std::string scrivi_corpo(const json::Valore& corpo);

// One HTTP exchange.
std::expected<json::Valore, ErroreRichiesta> invia_richiesta(ClienteHttp& http,
                                                             const std::string& token,
                                                             const json::Valore& corpo);

// What every request names besides its message.
struct Strumento {
  std::string_view modello;
  std::string_view sistema;
  std::string_view nome;
  std::string_view descrizione;
  json::Valore schema;
  std::uint32_t max_tokens;
};

// A request whose message is one text; the result is the tool input.
Esito<json::Valore> chiama_strumento_testo(ClienteClaude& cliente, const Strumento& strumento,
                                           std::string_view testo_utente);

// The same with a message of content blocks.
Esito<json::Valore> chiama_strumento_blocchi(ClienteClaude& cliente, const Strumento& strumento,
                                             const std::vector<BloccoContenuto>& blocchi);

json::Valore blocchi_in_json(const std::vector<BloccoContenuto>& blocchi);

// The input of the answer's first tool_use block for the named tool.
Esito<json::Valore> estrai_input_strumento(json::Valore risposta, std::string_view nome);

}  // namespace velmasta::claude
