#pragma once

// Model servers on 127.0.0.1 that stop answering, for the tests of plan building giving up on
// an unreachable service. Each call of the model client makes up to three exchanges, so six
// failed exchanges are two failed calls.

#include <cstddef>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "support/server_stub.hpp"

namespace velmasta::prova {

// Closes every connection without an answer: a network error for the client.
inline RispostaStub senza_risposta() { return {}; }

inline RispostaStub occupato() { return risposta_http(503, "Service Unavailable", "giù"); }

// A content answer placing each of the paths in `cartella`; a chunk takes the entries of its
// own files and ignores the others.
inline RispostaStub tutti_per_contenuto(const std::vector<std::string>& paths,
                                        const std::string& cartella) {
  auto voci = json::Valore::array();
  for (const auto& p : paths) voci.push_back({{"path", p}, {"destinazione", cartella}});
  return risposta_strumento("assegna_contenuto",
                            json::scrivi_compatto(json::Valore{{"assegnazioni", voci}}));
}

// The server's answers in order, given the answer it sends when it does answer; the last one
// answers every further request.
using ServizioGiu = std::vector<RispostaStub> (*)(const RispostaStub& risposta);

inline std::vector<RispostaStub> mai_risposta(const RispostaStub&) { return {senza_risposta()}; }

inline std::vector<RispostaStub> sempre_occupato(const RispostaStub&) { return {occupato()}; }

// Two failed calls, then every request answered.
inline std::vector<RispostaStub> risponde_dopo_sei(const RispostaStub& risposta) {
  std::vector<RispostaStub> r(6, senza_risposta());
  r.push_back(risposta);
  return r;
}

// Two failed calls, one answered, then 503 for good.
inline std::vector<RispostaStub> ricade_dopo_una(const RispostaStub& risposta) {
  std::vector<RispostaStub> r(6, occupato());
  r.push_back(risposta);
  r.push_back(occupato());
  return r;
}

}  // namespace velmasta::prova
