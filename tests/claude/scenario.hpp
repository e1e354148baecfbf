#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "claude/cliente.hpp"
#include "support/ambiente.hpp"
#include "support/server_stub.hpp"

namespace velmasta::claude {

using namespace std::chrono_literals;

// Short time-outs and waits, so that the tests of failures run quickly.
inline constexpr TempiCliente RAPIDI{{2000ms, 2000ms}, 5ms};

// A client talking to a stub server through VELMASTA_API_URL.
struct Scenario {
  explicit Scenario(std::vector<prova::RispostaStub> risposte, TempiCliente tempi = RAPIDI,
                    std::string token = "tok-123")
      : server(std::move(risposte)),
        url("VELMASTA_API_URL", server.url()),
        cliente(crea_cliente_claude(std::move(token), tempi)) {}

  prova::ServerStub server;
  prova::VariabileAmbiente url;
  ClienteClaude cliente;
};

}  // namespace velmasta::claude
