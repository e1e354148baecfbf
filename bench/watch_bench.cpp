// The start of a watch over a tree of folders against find(1) listing its folders, and a
// burst of new files created as fast as four threads can in a watched folder.
// Usage: watch_bench [FOLDERS] [FILES]  (defaults 10000 folders, 50000 files)

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dati_prova.hpp"
#include "misura.hpp"
#include "sorveglianza/sorveglianza.hpp"

namespace {

using velmasta::bench::mediana;
using velmasta::bench::secondi;
namespace sv = velmasta::sorveglianza;
using namespace std::chrono_literals;

// N folders, eight below each, named with words, some with accents.
void costruisci_albero(const std::string& radice, std::size_t n) {
  velmasta::bench::Casuale c(7);
  std::vector<std::string> cartelle{radice};
  for (std::size_t i = 0, genitore = 0; i < n; ++i) {
    if (i > 0 && i % 8 == 0) ++genitore;
    std::string p = cartelle[genitore] + "/" + std::string(velmasta::bench::parola(c)) + " " +
                    std::to_string(i);
    ::mkdir(p.c_str(), 0755);
    cartelle.push_back(std::move(p));
  }
}

std::size_t righe_di_find(const std::string& radice) {
  std::string comando = "find '" + radice + "' -type d";
  FILE* p = ::popen(comando.c_str(), "r");
  if (p == nullptr) return 0;
  std::size_t righe = 0;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) righe += std::count(buf, buf + n, '\n');
  ::pclose(p);
  return righe;
}

// A watch whose files never settle, so that the pending table keeps every file it registered.
velmasta::Esito<sv::Sorveglianza> sorveglia(const std::string& cartella) {
  return sv::avvia_osservatore_cartelle(
      {cartella}, "/nessuna/destinazione", {24h, 3s}, velmasta::Applicazione{},
      {[](const velmasta::Applicazione&) -> velmasta::Esito<velmasta::organizer::EsitoEsecuzione> {
         return velmasta::organizer::EsitoEsecuzione{};
       },
       {}});
}

std::size_t registrati(sv::Sorveglianza& s) {
  std::lock_guard blocco(s.stato->mutex);
  return s.stato->in_sospeso.size();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t cartelle = argc > 1 ? std::stoul(argv[1]) : 10000;
  std::size_t file = argc > 2 ? std::stoul(argv[2]) : 50000;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  char modello[] = "/tmp/velmasta-bench-XXXXXX";
  if (::mkdtemp(modello) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::string base = modello;
  std::string albero = base + "/albero";
  std::string raffica = base + "/raffica";
  ::mkdir(albero.c_str(), 0755);
  ::mkdir(raffica.c_str(), 0755);
  costruisci_albero(albero, cartelle);

  // Warm the caches once, then alternate. Each watch is dropped before the next one starts.
  std::size_t trovate = righe_di_find(albero);
  { auto s = sorveglia(albero); }
  std::vector<double> t_avvio, t_find;
  for (int giro = 0; giro < 5; ++giro) {
    std::optional<sv::Sorveglianza> s;
    t_avvio.push_back(secondi([&] {
      auto r = sorveglia(albero);
      if (r) s.emplace(std::move(*r));
    }));
    if (!s) {
      std::fprintf(stderr, "the watch did not start\n");
      return 1;
    }
    t_find.push_back(secondi([&] { trovate = righe_di_find(albero); }));
  }

  auto avviata = sorveglia(raffica);
  if (!avviata) {
    std::fprintf(stderr, "%s\n", avviata.error().c_str());
    return 1;
  }
  std::optional<sv::Sorveglianza> s(std::move(*avviata));
  constexpr std::size_t THREAD = 4;
  double t_raffica = secondi([&] {
    std::vector<std::thread> t;
    for (std::size_t k = 0; k < THREAD; ++k) {
      t.emplace_back([&, k] {
        for (std::size_t i = k; i < file; i += THREAD) {
          std::string p = raffica + "/nuovo " + std::to_string(i) + ".pdf";
          int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
          if (fd >= 0) ::close(fd);
        }
      });
    }
    for (auto& x : t) x.join();
  });
  // Until every file is in, or nothing more has come for a long while.
  std::size_t visti = 0;
  double t_registrati = secondi([&] {
    auto ultimo_progresso = std::chrono::steady_clock::now();
    while (visti < file && std::chrono::steady_clock::now() - ultimo_progresso < 30s) {
      std::this_thread::sleep_for(10ms);
      std::size_t ora = registrati(*s);
      if (ora != visti) ultimo_progresso = std::chrono::steady_clock::now();
      visti = ora;
    }
  });
  s.reset();
  std::filesystem::remove_all(base);

  std::printf("folders: %zu (find lists %zu)\n", cartelle, trovate);
  std::printf("watch start s: %.4f\n", mediana(t_avvio));
  std::printf("find -type d s: %.4f\n", mediana(t_find));
  std::printf("burst of %zu files by %zu threads s: %.3f, all registered after s: %.3f\n", file,
              THREAD, t_raffica, t_raffica + t_registrati);
  std::printf("watch start/find-dirs wall ratio: %.3f\n", mediana(t_avvio) / mediana(t_find));
  std::printf("burst files registered: %zu of %zu\n", visti, file);
  return visti == file ? 0 : 1;
}
