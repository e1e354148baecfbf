/*
 * Builds forced-tool-use requests, sends them with retries and returns the named tool's input.
 * chiama_strumento_testo or chiama_strumento_blocchi wrap the message with corpo_richiesta, then
 * con_tentativi calls invia_richiesta, which reads the endpoint, refuses clear-text http to
 * another host, posts key-sorted JSON and classifies the outcome; estrai_input_strumento then
 * picks the tool input. Network errors, unparseable 2xx bodies, 429 and 5xx count as retriable;
 * other failures end at once.
 */
#include "claude/cliente.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/unicode.hpp"

namespace velmasta::claude {

namespace {

using EsitoScambio = std::expected<json::Valore, ErroreRichiesta>;

std::unexpected<ErroreRichiesta> fallisce(std::string testo, bool ripetibile) {
  return std::unexpected<ErroreRichiesta>(ErroreRichiesta{std::move(testo), ripetibile});
}

std::string riga_stato(long stato) {
  char codice[16];
  // "%03ld" pads the code to three digits, so 42 becomes "042".
  std::snprintf(codice, sizeof codice, "%03ld", stato);
  return std::string(codice) + " " + std::string(motivo_standard(stato));
}

// Other 4xx answers end the attempts at once.
bool stato_ripetibile(long stato) { return stato == 429 || (stato >= 500 && stato <= 599); }

json::Valore corpo_richiesta(const Strumento& s, json::Valore contenuto) {
  // tool_choice forces the single offered tool, so the answer arrives as that tool's input.
  return json::Valore{
      {"model", s.modello},
      {"max_tokens", s.max_tokens},
      {"system", s.sistema},
      {"tools",
       json::Valore::array({json::Valore{
           {"name", s.nome}, {"description", s.descrizione}, {"input_schema", s.schema}}})},
      {"tool_choice", json::Valore{{"type", "tool"}, {"name", s.nome}}},
      {"messages",
       json::Valore::array({json::Valore{{"role", "user"}, {"content", std::move(contenuto)}}})},
  };
}

Esito<json::Valore> con_tentativi(ClienteClaude& cliente, const Strumento& s,
                                  const json::Valore& corpo) {
  constexpr int TENTATIVI = 3;
  // With the default 500 ms step: attempt 1, wait 500 ms, attempt 2, wait 1000 ms, attempt 3;
  // there is no wait after the last.
  for (int n = 1;; ++n) {
    auto risposta = invia_richiesta(cliente.http, cliente.token, corpo);
    // A transport success is final: extraction errors are not retried.
    if (risposta) return estrai_input_strumento(std::move(*risposta), s.nome);
    if (!risposta.error().ripetibile || n == TENTATIVI) return errore(risposta.error().testo);
    std::this_thread::sleep_for(n * cliente.passo_attesa);
  }
}

}  // namespace

ClienteClaude::ClienteClaude(std::string token_, ClienteHttp http_,
                             std::chrono::milliseconds passo_attesa_)
    : token(std::move(token_)), http(std::move(http_)), passo_attesa(passo_attesa_) {}

ClienteClaude crea_cliente_claude(std::string token, TempiCliente tempi) {
  return ClienteClaude(std::move(token), ClienteHttp(tempi.http), tempi.passo_attesa);
}

std::string indirizzo_endpoint() {
  const char* v = std::getenv("VELMASTA_API_URL");
  // An empty value still counts as set and replaces the built-in endpoint.
  if (v != nullptr && unicode::utf8_valido(v)) return v;
  return std::string(ENDPOINT_PREDEFINITO);
}

std::string scrivi_corpo(const json::Valore& corpo) {
  // The plain json type keeps its members in a std::map, sorted by byte.
  const nlohmann::json ordinato = corpo;
  // Compact output; the replace handler turns invalid UTF-8 in strings into U+FFFD instead of
  // throwing.
  return ordinato.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool in_chiaro_fuori_da_qui(const std::string& url) {
  auto origine = origine_url(url);
  // Only plain http is flagged; an address origine_url cannot parse is not refused here.
  if (!origine || origine->schema != "http") return false;
  std::string host = unicode::minuscolo(origine->host);
  // The host is lower-cased first, so "LOCALHOST" matches.
  if (host == "localhost" || host == "[::1]") return false;
  in_addr indirizzo{};
  if (::inet_pton(AF_INET, host.c_str(), &indirizzo) == 1) {
    // Any 127.x.x.x address is loopback; other IPv6 literals and names count as remote.
    return (ntohl(indirizzo.s_addr) >> 24) != 127;
  }
  return true;
}

EsitoScambio invia_richiesta(ClienteHttp& http, const std::string& token,
                             const json::Valore& corpo) {
  const std::string url = indirizzo_endpoint();
  if (in_chiaro_fuori_da_qui(url)) {
    // Refused before anything is sent, and not retried.
    return fallisce("indirizzo del modello non sicuro: usa https", false);
  }
  auto risposta =
      http.invia_post(url, {{"x-velmasta-token", token}, {"content-type", "application/json"}},
                      scrivi_corpo(corpo));
  if (!risposta) return fallisce("errore di rete: " + risposta.error(), true);
  if (risposta->stato >= 200 && risposta->stato <= 299) {
    // A 2xx whose body the HTTP layer flagged, or that does not parse, is retried.
    if (risposta->errore_corpo)
      return fallisce("JSON non valido: " + *risposta->errore_corpo, true);
    auto valore = json::analizza(risposta->corpo);
    if (!valore) return fallisce("JSON non valido: " + valore.error(), true);
    return std::move(*valore);
  }
  // The body is repaired lossily so the error text stays UTF-8.
  std::string testo = risposta->errore_corpo ? "" : unicode::da_byte_lossy(risposta->corpo);
  return fallisce("HTTP " + riga_stato(risposta->stato) + ": " + testo,
                  stato_ripetibile(risposta->stato));
}

Esito<json::Valore> chiama_strumento_testo(ClienteClaude& cliente, const Strumento& strumento,
                                           std::string_view testo_utente) {
  return con_tentativi(cliente, strumento, corpo_richiesta(strumento, testo_utente));
}

Esito<json::Valore> chiama_strumento_blocchi(ClienteClaude& cliente, const Strumento& strumento,
                                             const std::vector<BloccoContenuto>& blocchi) {
  return con_tentativi(cliente, strumento, corpo_richiesta(strumento, blocchi_in_json(blocchi)));
}

json::Valore blocchi_in_json(const std::vector<BloccoContenuto>& blocchi) {
  auto lista = json::Valore::array();
  for (const auto& b : blocchi) {
    if (const auto* t = std::get_if<Testo>(&b)) {
      lista.push_back({{"type", "text"}, {"text", t->testo}});
    } else {
      // Anything that is not Testo is Immagine, the variant's only other alternative.
      const auto& i = std::get<Immagine>(b);
      lista.push_back(
          {{"type", "image"},
           {"source",
            {{"type", "base64"}, {"media_type", i.media_type}, {"data", i.dati_base64}}}});
    }
  }
  return lista;
}

Esito<json::Valore> estrai_input_strumento(json::Valore risposta, std::string_view nome) {
  if (!risposta.is_object()) return errore("risposta senza content");
  auto content = risposta.find("content");
  if (content == risposta.end() || !content->is_array()) return errore("risposta senza content");
  // The first tool_use block naming this tool wins; non-object blocks and other tools are skipped.
  for (auto& blocco : *content) {
    if (!blocco.is_object()) continue;
    auto tipo = blocco.find("type");
    auto chi = blocco.find("name");
    if (tipo == blocco.end() || !tipo->is_string() || *tipo != "tool_use") continue;
    if (chi == blocco.end() || !chi->is_string() || chi->get_ref<const std::string&>() != nome) {
      continue;
    }
    auto input = blocco.find("input");
    if (input == blocco.end()) return errore("tool_use senza input");
    // Moved, not copied: copying recurses once per nesting level of the model's answer.
    return std::move(*input);
  }
  return errore("nessun blocco tool_use '" + std::string(nome) + "' nella risposta");
}

}  // namespace velmasta::claude
