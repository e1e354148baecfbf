#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "claude/cliente.hpp"
#include "support/ambiente.hpp"
#include "support/server_stub.hpp"

namespace velmasta::claude {

using namespace std::chrono_literals;

// A time-out that a loaded machine never reaches, for the exchanges that must not time out.
inline constexpr std::chrono::milliseconds LARGO = 60'000ms;

// Short waits between attempts, so that the tests of failures run quickly; the tests that wait
// for a time-out set their own.
inline constexpr TempiCliente RAPIDI{{LARGO, LARGO}, 5ms};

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
