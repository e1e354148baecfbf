// The organising scan of a warm tree against find(1) listing the same tree with size and time.
// Usage: scan_vs_find [N]  (N files, default 200000)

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
#include "search/estensioni.hpp"
#include "search/scansione.hpp"

namespace {

using velmasta::bench::mediana;
using velmasta::bench::secondi;
namespace search = velmasta::search;

// One file as either side reports it. Ordering uses the path only, but equality also compares the
// size, so a file with the same path and a different size makes the two lists differ.
struct Visto {
  std::string path;
  std::uint64_t size;
  bool operator<(const Visto& o) const { return path < o.path; }
  bool operator==(const Visto& o) const = default;
};

std::string leggi_find(const std::string& radice) {
  // Each line is path, size in bytes and modification time in seconds, separated by spaces. The
  // root is put inside single quotes for the shell.
  std::string comando = "find '" + radice + "' -type f -printf '%p %s %T@\\n'";
  FILE* p = ::popen(comando.c_str(), "r");
  // If the pipe cannot be opened, the result is an empty text, which parses to no files.
  if (p == nullptr) return {};
  std::string out;
  // The output is read in 64 KiB chunks until end of file. pclose then waits for find to exit.
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The files of known kinds that find listed.
std::vector<Visto> noti_di_find(const std::string& testo) {
  std::vector<Visto> out;
  std::size_t inizio = 0;
  while (inizio < testo.size()) {
    std::size_t fine = testo.find('\n', inizio);
    if (fine == std::string::npos) fine = testo.size();
    std::string_view riga(testo.data() + inizio, fine - inizio);
    // Skipping past the newline means the final newline leaves inizio equal to the size, so no
    // empty trailing line is parsed.
    inizio = fine + 1;
    // Paths may hold spaces, so the fields are found from the right. For "/t/a b.pdf 123 1700.5",
    // tempo is the last space, dim is the space before "123", the path is "/t/a b.pdf" and the
    // size is 123.
    auto tempo = riga.rfind(' ');
    auto dim = riga.rfind(' ', tempo - 1);
    std::string_view path = riga.substr(0, dim);
    // For a path with no slash, npos + 1 wraps to 0, so the whole path is the name.
    std::string_view nome = path.substr(path.rfind('/') + 1);
    auto est = search::estensione_del_nome(nome);
    // A name without an extension is tested as the empty extension. Only known kinds are kept, so
    // this list can be set against the scan's records.
    if (!search::is_known_extension(est.value_or(""))) continue;
    out.push_back(
        {std::string(path), std::stoull(std::string(riga.substr(dim + 1, tempo - dim - 1)))});
  }
  // Sorting by path makes the comparison independent of the order in which each side listed the
  // files.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Visto> noti_della_scansione(const std::vector<search::FileRecord>& r) {
  std::vector<Visto> out;
  // Only path and size are kept, so modification times take no part in the comparison.
  for (const auto& f : r) out.push_back({f.path, f.size});
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::stoul(argv[1]) : 200000;
  std::printf("cores: %u\n", std::thread::hardware_concurrency());
  const std::filesystem::path base = velmasta::bench::cartella_bench();
  if (base.empty()) return 1;
  const std::string radice = (base / "albero").string();
  std::filesystem::create_directories(radice);
  velmasta::bench::costruisci_albero(radice, n);
  // The organising scan of one source: the destination and the data folder exist beside the
  // tree, so the walk reads every folder's device and inode to leave them out.
  const std::filesystem::path dati = base / "dati";
  std::filesystem::create_directories(dati);
  std::filesystem::create_directories(base / "Ordinati");
  // The tree is the only source, and the Ordinati folder is the destination.
  const velmasta::records::Impostazioni imp{
      {radice}, false, (base / "Ordinati").string(), true, true};

  std::vector<search::FileRecord> record;
  std::string uscita_find;
  // Warm the caches once, then alternate.
  record = search::scansiona_sorgenti(imp, dati).file;
  uscita_find = leggi_find(radice);
  std::vector<double> t_scan, t_find;
  // Alternating the two over five rounds gives each tool similar cache conditions. Medians of the
  // rounds are reported.
  for (int giro = 0; giro < 5; ++giro) {
    t_scan.push_back(secondi([&] { record = search::scansiona_sorgenti(imp, dati).file; }));
    t_find.push_back(secondi([&] { uscita_find = leggi_find(radice); }));
  }
  // The comparison uses the records of the last timed scan against the output of the last find.
  bool uguali = noti_della_scansione(record) == noti_di_find(uscita_find);
  // The tree is removed before printing. The exit code alone tells whether the lists matched.
  std::filesystem::remove_all(base);

  std::printf("files: %zu, recorded: %zu, same files as find: %s\n", n, record.size(),
              uguali ? "yes" : "NO");
  std::printf("scan s: %.4f\n", mediana(t_scan));
  std::printf("find s: %.4f\n", mediana(t_find));
  // A ratio above 1 means the scan took longer than find.
  std::printf("scan/find wall ratio: %.3f\n", mediana(t_scan) / mediana(t_find));
  return uguali ? 0 : 1;
}
