// The whole run of a plan (checks, folders, journal lines, the journal entry) against bare
// renames of the same files, within one file system on disk.
// Usage: mover_bench [N]  (N files, default 10000)

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "organizer/esecuzione.hpp"

namespace {

namespace stdfs = std::filesystem;
using Orologio = std::chrono::steady_clock;

bool su_disco(const char* cartella) {
  struct statfs s {};
  return ::statfs(cartella, &s) == 0 && s.f_type != TMPFS_MAGIC && s.f_type != RAMFS_MAGIC;
}

// A fresh folder on a disk file system, outside every protected tree.
stdfs::path cartella_di_lavoro() {
  std::string base = "/tmp";
  if (!su_disco("/tmp")) {
    const char* home = std::getenv("HOME");
    base = home != nullptr && su_disco(home) ? home : ".";
  }
  std::string modello = base + "/velmasta-mover-bench-XXXXXX";
  if (::mkdtemp(modello.data()) == nullptr) return {};
  return modello;
}

velmasta::organizer::PianoVelmasto prepara(const stdfs::path& radice, std::size_t n) {
  velmasta::organizer::PianoVelmasto piano;
  piano.cartelle = {"Documenti", "Foto", "Musica", "Video"};
  for (std::size_t c = 0; c < 20; ++c) stdfs::create_directories(radice / std::to_string(c));
  for (std::size_t i = 0; i < n; ++i) {
    stdfs::path p = radice / std::to_string(i % 20) / ("file " + std::to_string(i) + ".pdf");
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    piano.spostamenti.push_back({p.string(), piano.cartelle[i % piano.cartelle.size()], ""});
  }
  return piano;
}

double millisecondi(Orologio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::stoul(argv[1]) : 10'000;
  stdfs::path lavoro = cartella_di_lavoro();
  if (lavoro.empty()) {
    std::perror("mkdtemp");
    return 1;
  }
  auto piano = prepara(lavoro / "sorgenti", n);
  stdfs::path radice = lavoro / "Ordinati";

  auto inizio = Orologio::now();
  auto esito = velmasta::organizer::esegui_e_registra(lavoro / "dati", piano, radice.string(),
                                                      {(lavoro / "sorgenti").string()}, 1);
  auto tempo_mover = Orologio::now() - inizio;
  if (!esito || esito->spostati != n) {
    std::fprintf(stderr, "run failed: %s\n",
                 esito ? "not every file moved" : esito.error().c_str());
    stdfs::remove_all(lavoro);
    return 1;
  }

  // The same files on to fresh folders of the same names, one bare rename each, so that both
  // sides fill new folders and empty full ones.
  stdfs::path nudi = lavoro / "Nudi";
  for (const auto& c : piano.cartelle) stdfs::create_directories(nudi / c);
  std::vector<std::pair<std::string, std::string>> ritorni;
  for (const auto& s : piano.spostamenti) {
    auto nome = stdfs::path(s.origine).filename();
    ritorni.emplace_back((radice / s.destinazione / nome).string(),
                         (nudi / s.destinazione / nome).string());
  }
  inizio = Orologio::now();
  for (const auto& [da, a] : ritorni) {
    if (::rename(da.c_str(), a.c_str()) != 0) std::perror("rename");
  }
  auto tempo_rename = Orologio::now() - inizio;
  stdfs::remove_all(lavoro);

  std::printf("files: %zu\n", n);
  std::printf("mover (esegui_e_registra): %.1f ms\n", millisecondi(tempo_mover));
  std::printf("bare rename: %.1f ms\n", millisecondi(tempo_rename));
  std::printf("mover/rename wall ratio: %.2f\n",
              millisecondi(tempo_mover) / std::max(millisecondi(tempo_rename), 1e-3));
  return 0;
}
