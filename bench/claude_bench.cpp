// The model client against the stub server on 127.0.0.1: the memory it takes to read an answer
// far over its limit (the body is kept only up to CORPO_MASSIMO, so the growth should stay
// near 32 MiB), and the real waits between attempts after answers to try again (nominally 1
// and 2 steps).
// Usage: claude_bench [MiB [step_ms]]  (the oversized answer's size, default 256; the wait's
// step, default 500). The last lines are "claude oversized answer memory peak: M MiB" and
// "claude wait before attempt N: T ms (nominal W ms)".

#include <chrono>
#include <cstdio>
#include <string>

#include "claude/scenario.hpp"
#include "misura.hpp"

namespace {

namespace claude = velmasta::claude;
namespace prova = velmasta::prova;
namespace bench = velmasta::bench;

constexpr double MIB = 1024.0 * 1024.0;

velmasta::Esito<velmasta::json::Valore> chiama(claude::Scenario& s) {
  const velmasta::json::Valore schema{{"type", "object"}};
  return claude::chiama_strumento_testo(s.cliente, {"m", "sys", "attrezzo", "desc", schema, 1},
                                        "ciao");
}

// The growth of the resident memory's high-water mark over the three attempts at the answer,
// in bytes; negative when it cannot be measured. The stub holds one MiB of the answer, made
// before the measure begins.
double picco_corpo_enorme(std::size_t mib) {
  claude::Scenario s({prova::risposta_enorme(mib)});
  if (!bench::azzera_picco_residente()) return -1;
  const double prima = static_cast<double>(bench::residente());
  auto r = chiama(s);
  const double picco = static_cast<double>(bench::picco_residente());
  if (r || s.server.ricevute().size() != 3 || picco == 0) return -1;
  return picco - prima;
}

// The gaps between the arrivals of the three attempts at an answer of 429, in ms.
std::vector<double> attese(std::chrono::milliseconds passo) {
  claude::Scenario s({prova::risposta_http(429, "Too Many Requests", "piano")},
                     claude::TempiCliente{claude::RAPIDI.http, passo});
  auto r = chiama(s);
  const auto q = s.server.ricevute();
  if (r || q.size() != 3) return {};
  std::vector<double> ms;
  for (std::size_t i = 1; i < q.size(); ++i) {
    ms.push_back(std::chrono::duration<double, std::milli>(q[i].arrivo - q[i - 1].arrivo).count());
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::stoul(argv[1]) : 256;
  const std::chrono::milliseconds passo(argc > 2 ? std::stol(argv[2]) : 500);
  if (mib * MIB <= static_cast<double>(claude::CORPO_MASSIMO)) {
    std::fprintf(stderr, "the answer must be larger than %zu MiB\n", claude::CORPO_MASSIMO >> 20);
    return 1;
  }
  const double picco = picco_corpo_enorme(mib);
  const auto ms = attese(passo);
  if (picco < 0 || ms.size() != 2) {
    std::fprintf(stderr, "a measure failed\n");
    return 1;
  }
  std::printf("oversized answer: %zu MiB, body limit %zu MiB, three attempts\n", mib,
              claude::CORPO_MASSIMO >> 20);
  std::printf("claude oversized answer memory peak: %.1f MiB\n", picco / MIB);
  for (std::size_t i = 0; i < ms.size(); ++i) {
    std::printf("claude wait before attempt %zu: %.0f ms (nominal %lld ms)\n", i + 2, ms[i],
                static_cast<long long>((i + 1) * passo.count()));
  }
  return 0;
}
