// Plan building over N files with a model that answers at once: every file placed by name,
// one in ten sent to the content phase with a text preview read from disk. What is timed is
// the program's own work: the summary, the chunks, the answers' matching, the previews.
//
// Usage: plan_bench [N]   (default 20000). The last line is "plan ms per 1000 files: X".

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "organizer/costruzione_piano.hpp"

namespace {

using namespace velmasta;
using search::FileRecord;

constexpr std::size_t CARTELLE = 40;

std::string cartella(std::size_t i) { return "Area " + std::to_string(i % CARTELLE) + "/Anno"; }

struct AssistenteImmediato : claude::Assistente {
  Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente&,
                                                     const claude::RiassuntoFile&) override {
    std::vector<std::string> s;
    for (std::size_t i = 0; i < CARTELLE; ++i) s.push_back(cartella(i));
    return s;
  }

  Esito<std::vector<claude::EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<FileRecord>& file) override {
    std::vector<claude::EsitoAssegnazione> r;
    r.reserve(file.size());
    for (const auto& f : file) {
      if (f.extension == "txt") {
        r.push_back(claude::DaLeggere{f.path});
      } else {
        r.push_back(claude::Assegnato{f.path, cartella(f.size), "dal nome"});
      }
    }
    return r;
  }

  // Answers with the folder written differently, so that every entry goes through the key;
  // one in five proposes a new folder.
  Esito<std::vector<claude::AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente&, const std::vector<std::string>&,
      const std::vector<claude::FileConAnteprima>& file) override {
    std::vector<claude::AssegnazioneContenuto> r;
    for (const auto& f : file) {
      std::string d = f.file.size % 5 == 0
                          ? "Nuove\\Cartella " + std::to_string(f.file.size % 97)
                          : " AREA  " + std::to_string(f.file.size % CARTELLE) + "\\anno ";
      r.push_back({f.file.path, d, "dal contenuto"});
    }
    return r;
  }
};

std::vector<FileRecord> prepara_file(std::size_t n, const std::filesystem::path& radice) {
  std::vector<FileRecord> file;
  file.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string sotto = "Sorgente" + std::to_string(i % 300);
    if (i % 10 == 0) {
      std::filesystem::path p = radice / sotto / ("nota" + std::to_string(i) + ".txt");
      std::filesystem::create_directories(p.parent_path());
      std::ofstream(p) << "Appunti della riunione numero " << i << " con il cliente.\n";
      file.push_back({p.string(), p.filename().string(), "txt", i, 1700000000});
    } else {
      std::string nome = "Documento " + std::to_string(i) + (i % 3 ? ".pdf" : ".docx");
      std::string ext = i % 3 ? "pdf" : "docx";
      file.push_back({"C:\\Utenti\\u\\" + sotto + "\\" + nome, nome, ext, i, 1700000000});
    }
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t n = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
  if (n == 0) n = 1;
  char modello[] = "/tmp/velmastabench-XXXXXX";
  if (::mkdtemp(modello) == nullptr) return 1;
  std::filesystem::path radice = modello;
  auto file = prepara_file(n, radice);

  AssistenteImmediato assistente;
  records::ProfiloUtente profilo;
  std::vector<double> tempi;
  std::size_t spostamenti = 0;
  std::size_t cartelle = 0;
  for (int giro = 0; giro < 3; ++giro) {
    auto inizio = std::chrono::steady_clock::now();
    auto piano = organizer::costruisci_piano(assistente, profilo, file, 0).value();
    auto fine = std::chrono::steady_clock::now();
    tempi.push_back(std::chrono::duration<double, std::milli>(fine - inizio).count());
    spostamenti = piano.spostamenti.size();
    cartelle = piano.cartelle.size();
  }
  std::filesystem::remove_all(radice);
  std::sort(tempi.begin(), tempi.end());
  double mediana = tempi[1];
  std::printf("files: %zu, moves: %zu, folders: %zu\n", n, spostamenti, cartelle);
  std::printf("plan ms (median of 3): %.2f\n", mediana);
  std::printf("plan ms per 1000 files: %.3f\n", mediana * 1000.0 / static_cast<double>(n));
  return spostamenti == n ? 0 : 1;
}
