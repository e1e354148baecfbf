// Loading and searching the search index.
// Usage: index_bench [records]  (default 1000000)

#include <malloc.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/unicode.hpp"
#include "dati_prova.hpp"
#include "misura.hpp"
#include "search/indice.hpp"
#include "search/ricerca.hpp"

namespace {

using velmasta::bench::Casuale;
using velmasta::bench::residente;
using velmasta::bench::secondi;
namespace search = velmasta::search;

constexpr const char* QUERY = "Mare 2023";

// A record whose path is 60 to 120 bytes long, about 90 on average.
search::FileRecord record_di_prova(Casuale& c, std::size_t i) {
  // Each path starts from this 15-byte folder; with the target length at least 60, the loop below
  // always adds at least one word.
  std::string cartella = "C:\\Users\\utente";
  std::size_t lunghezza = 60 + c.sotto(61);
  std::size_t livelli = 1 + c.sotto(3);
  for (std::size_t l = 0; l < livelli && cartella.size() + 30 < lunghezza; ++l) {
    cartella += '\\';
    cartella += velmasta::bench::parola(c);
  }
  std::string nome = std::to_string(i % 1000) + " " +
                     velmasta::bench::nome_file(c, lunghezza - cartella.size() - 5);
  std::string path = cartella + "\\" + nome;
  // nome_file always ends with a dot and an extension, so rfind finds it. Lowercasing folds "JPG"
  // and "PDF" into "jpg" and "pdf".
  std::string estensione = velmasta::unicode::minuscolo(nome.substr(nome.rfind('.') + 1));
  std::optional<std::uint64_t> modified;
  // About 1 record in 50 is left with no modified time.
  if (c.sotto(50) != 0) modified = 1'500'000'000 + c.sotto(200'000'000);
  return {path, nome, estensione, c.sotto(10'000'000), modified};
}

// Writes the index file one record at a time, so that nothing of it stays in memory.
std::size_t scrivi_indice(const std::filesystem::path& file, std::size_t n) {
  std::ofstream out(file, std::ios::binary);
  // The fixed seed writes the same records on every run.
  Casuale c(7);
  auto termini = search::estrai_termini_ricerca(QUERY);
  std::size_t colpi = 0;
  out << '[';
  for (std::size_t i = 0; i < n; ++i) {
    auto r = record_di_prova(c, i);
    std::string basso = velmasta::unicode::minuscolo(r.path);
    // Counts records whose lowercased path contains every term of the query. This gives the match
    // share printed before loading.
    colpi += std::all_of(termini.begin(), termini.end(),
                         [&](auto& t) { return basso.find(t) != std::string::npos; });
    // A comma goes before every record but the first, keeping the array valid JSON.
    if (i > 0) out << ',';
    out << search::serializza_file_record(r);
  }
  out << ']';
  return colpi;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::stoul(argv[1]) : 1'000'000;
  char modello[] = "/tmp/velmasta-bench-XXXXXX";
  if (::mkdtemp(modello) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::filesystem::path dati = modello;
  std::size_t colpi = scrivi_indice(dati / search::FILE_INDICE, n);
  std::printf(
      "records: %zu, file bytes: %ju, query \"%s\" matches %.2f%%\n", n,
      static_cast<std::uintmax_t>(std::filesystem::file_size(dati / search::FILE_INDICE)), QUERY,
      100.0 * static_cast<double>(colpi) / static_cast<double>(std::max<std::size_t>(n, 1)));

  ::malloc_trim(0);
  std::size_t prima = residente();
  search::IndiceRicerca indice;
  double carica = secondi([&] { indice = search::carica_indice(dati); });
  ::malloc_trim(0);
  std::size_t dopo = residente();
  std::filesystem::remove_all(dati);
  if (indice.size() != n) {
    std::printf("the index read back %zu records\n", indice.size());
    return 1;
  }

  std::vector<double> tempi;
  std::size_t trovati = 0;
  // After sorting, the 15 runs' median is tempi[7].
  for (int giro = 0; giro < 15; ++giro) {
    tempi.push_back(
        secondi([&] { trovati = search::cerca_nell_indice(indice, QUERY, {}).size(); }));
  }
  std::sort(tempi.begin(), tempi.end());
  std::printf("hits returned: %zu\n", trovati);
  std::printf("load s: %.3f\n", carica);
  std::printf("search ms: %.2f\n", tempi[tempi.size() / 2] * 1000.0);
  // Clamped to 0 when resident memory shrank, since the subtraction is unsigned.
  std::printf("bytes per record: %.1f\n", static_cast<double>(dopo > prima ? dopo - prima : 0) /
                                              static_cast<double>(std::max<std::size_t>(n, 1)));
  return 0;
}
