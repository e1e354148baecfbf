// The strict JSON reader on one object of many distinct keys, as a hostile model answer may
// send: the time for K and for 8 K keys. A reader (nearly) linear in its input gives a ratio of
// about 8 to 12; one whose key look-up grows with the object gives about 64.
// Usage: json_bench [K]  (default 40000). The last line is "json 8x keys time ratio: R".

#include <chrono>
#include <cstdio>
#include <string>

#include "base/json.hpp"

namespace {

using Orologio = std::chrono::steady_clock;

std::string oggetto(std::size_t chiavi) {
  std::string s = "{";
  for (std::size_t i = 0; i < chiavi; ++i) {
    s +=
        (i ? ",\"" : "\"") + std::string("chiave-") + std::to_string(i) + "\":" + std::to_string(i);
  }
  return s + "}";
}

// The best of three reads, in milliseconds.
double leggi(const std::string& testo) {
  double migliore = 1e300;
  for (int i = 0; i < 3; ++i) {
    auto inizio = Orologio::now();
    auto v = velmasta::json::analizza(testo);
    double ms = std::chrono::duration<double, std::milli>(Orologio::now() - inizio).count();
    if (!v) {
      std::fprintf(stderr, "read failed: %s\n", v.error().c_str());
      return -1;
    }
    migliore = std::min(migliore, ms);
  }
  return migliore;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t k = argc > 1 ? std::stoul(argv[1]) : 40'000;
  std::string piccolo = oggetto(k), grande = oggetto(8 * k);
  double t1 = leggi(piccolo), t8 = leggi(grande);
  if (t1 < 0 || t8 < 0) return 1;
  std::printf("json %zu keys (%zu bytes): %.1f ms\n", k, piccolo.size(), t1);
  std::printf("json %zu keys (%zu bytes): %.1f ms\n", 8 * k, grande.size(), t8);
  std::printf("json 8x keys time ratio: %.1f\n", t8 / std::max(t1, 1e-3));
  return 0;
}
