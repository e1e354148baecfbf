// Two commands through the table against the bare scan of the same warm tree: scan_ambito from
// its message text to its reply text, and save_index from a message holding every scanned
// record to "index.json" written.
// Usage: comandi_bench [N]  (N files, default 200000)

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "base/json.hpp"
#include "dati_prova.hpp"
#include "lib/comandi.hpp"
#include "lib/ponte.hpp"
#include "misura.hpp"
#include "platform/orologio.hpp"
#include "records/impostazioni.hpp"
#include "search/scansione.hpp"

namespace {

using namespace velmasta;
using bench::mediana;
using bench::secondi;

// What the shell's bridge does with a message: take its text from the page's string, read it,
// hand the call to the table (the message goes with it), wait for the reply and put it in its
// envelope.
std::string messaggio(const Applicazione& app, const std::string& testo) {
  std::promise<lib::Risposta> promessa;
  auto futuro = promessa.get_future();
  {
    auto m = lib::leggi_messaggio(std::string(testo));
    if (!m) return lib::busta_risposta(errore(m.error()));
    lib::gestisci_comando(app, m->cmd, std::move(m->args),
                          [&](lib::Risposta r) { promessa.set_value(std::move(r)); });
  }
  return lib::busta_risposta(futuro.get());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::stoul(argv[1]) : 200000;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  const std::filesystem::path base = bench::cartella_bench();
  if (base.empty()) return 1;
  const std::string radice = (base / "albero").string();
  std::filesystem::create_directories(radice);
  bench::costruisci_albero(radice, n);

  const std::filesystem::path dati = base / "dati";
  Applicazione app;
  app.cartella_dati = [dati]() -> Esito<std::filesystem::path> { return dati; };
  app.orologio = [] { return adesso_secondi(); };
  const records::Impostazioni imp{{radice}, false, (base / "Ordinati").string(), true, true};
  if (!records::scrivi_impostazioni(dati, imp)) return 1;

  // Warm the caches once, then alternate.
  std::vector<search::FileRecord> record = search::scansiona_sorgenti(imp, dati).file;
  std::string risposta = messaggio(app, R"({"cmd":"scan_ambito","args":{}})");
  std::vector<double> t_scan, t_ambito, t_indice;
  for (int giro = 0; giro < 5; ++giro) {
    t_scan.push_back(secondi([&] { record = search::scansiona_sorgenti(imp, dati).file; }));
    t_ambito.push_back(
        secondi([&] { risposta = messaggio(app, R"({"cmd":"scan_ambito","args":{}})"); }));
  }
  const std::string salva =
      R"({"cmd":"save_index","args":{"files":)" + risposta.substr(6, risposta.size() - 7) + "}}";
  std::string scritto;
  for (int giro = 0; giro < 5; ++giro) {
    t_indice.push_back(secondi([&] { scritto = messaggio(app, salva); }));
  }
  const bool ok = risposta.starts_with(R"({"ok":[)") && scritto.starts_with(R"({"ok":")") &&
                  std::filesystem::exists(dati / "index.json");
  const auto byte_indice = std::filesystem::file_size(dati / "index.json");
  std::filesystem::remove_all(base);

  std::printf("files: %zu, recorded: %zu, reply bytes: %zu, index.json bytes: %ju, ok: %s\n", n,
              record.size(), risposta.size(), static_cast<std::uintmax_t>(byte_indice),
              ok ? "yes" : "NO");
  std::printf("scan s: %.4f\n", mediana(t_scan));
  std::printf("scan_ambito s: %.4f\n", mediana(t_ambito));
  std::printf("save_index s: %.4f\n", mediana(t_indice));
  std::printf("scan_ambito/scan wall ratio: %.3f\n", mediana(t_ambito) / mediana(t_scan));
  std::printf("save_index/scan wall ratio: %.3f\n", mediana(t_indice) / mediana(t_scan));
  return ok ? 0 : 1;
}
