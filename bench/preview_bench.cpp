// The picture preview of a large photo against decoding the same file whole and scaling it
// with the same filter, after the previews of files whose headers claim far more pixels than
// their data can give (the time of each, the median of the repetitions, and the rise of the
// memory peak over what was resident before it, each on a line of its own).
// Usage: preview_bench [width height repetitions] (6000 4000 9).
// The last line is "preview/full-decode ratio: R", the ratio of the two medians.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "contenuto/anteprima.hpp"
#include "contenuto/decodifica.hpp"
#include "contenuto/fixture.hpp"
#include "contenuto/immagine.hpp"
#include "misura.hpp"
#include "platform/lettura.hpp"

namespace {

using namespace velmasta;
using namespace velmasta::contenuto;

// A photo-like picture: smooth gradients with fine noise, so the encoder and decoder see
// real detail.
ImmagineRgb foto(int w, int h) {
  ImmagineRgb img{{w, h}, std::vector<unsigned char>(static_cast<std::size_t>(w) * h * 3)};
  unsigned seme = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seme = seme * 1103515245u + 12345u;
      int rumore = static_cast<int>((seme >> 16) & 31) - 16;
      unsigned char* p = img.pixel.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      p[0] = static_cast<unsigned char>(std::clamp(x * 255 / w + rumore, 0, 255));
      p[1] = static_cast<unsigned char>(std::clamp(y * 255 / h + rumore, 0, 255));
      p[2] = static_cast<unsigned char>(std::clamp((x + y) * 127 / (w + h) + 64 + rumore, 0, 255));
    }
  }
  return img;
}

// Keeps every repetition's time, so the median exists for one repetition too.
class RaccoltaTempi : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, std::vector<double>> tempi;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred) {
        tempi[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double mediana(const std::string& nome) {
    auto v = tempi[nome];
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  }
};

constexpr double MB = 1024.0 * 1024.0;

// One line per file: whether it got a preview, the median time and the rise of the memory peak.
bool misura_dichiarate(const std::filesystem::path& cartella, int ripetizioni) {
  for (const auto& f : prova::file_che_dichiarano_troppo(cartella)) {
    const std::filesystem::path file = cartella / (f.nome + "." + f.estensione);
    std::ofstream(file, std::ios::binary) << f.byte;
    bool anteprima = false;
    auto una = [&] { anteprima = estrai_anteprima(file.string(), f.estensione).has_value(); };
    if (!bench::azzera_picco_residente()) return false;
    const double prima = static_cast<double>(bench::residente());
    una();
    const double picco = static_cast<double>(bench::picco_residente()) - prima;
    std::vector<double> tempi;
    for (int i = 0; i < ripetizioni; ++i) tempi.push_back(bench::secondi(una));
    std::printf("%s (%zu bytes): %s, %.2f ms, memory peak +%.1f MB\n", f.nome.c_str(),
                f.byte.size(), anteprima ? "preview" : "no preview", bench::mediana(tempi) * 1000,
                std::max(0.0, picco) / MB);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int w = 6000, h = 4000, ripetizioni = 9;
  if (argc >= 4) {
    w = std::atoi(argv[1]);
    h = std::atoi(argv[2]);
    ripetizioni = std::atoi(argv[3]);
  }
  if (w < 1 || h < 1 || ripetizioni < 1) {
    std::fprintf(stderr, "uso: preview_bench [larghezza altezza ripetizioni]\n");
    return 2;
  }
  char modello[] = "/tmp/preview_bench_XXXXXX";
  if (::mkdtemp(modello) == nullptr) return 1;
  const std::filesystem::path cartella(modello);
  struct Pulizia {
    std::filesystem::path c;
    ~Pulizia() { std::filesystem::remove_all(c); }
  } pulizia{cartella};
  const std::filesystem::path file = cartella / "foto.jpg";
  {
    auto jpeg = codifica_jpeg(foto(w, h));
    if (!jpeg) return 1;
    std::ofstream(file, std::ios::binary) << *jpeg;
  }

  // Each repetition is one call, timed on the wall clock.
  auto registra = [&](const char* nome, auto passo) {
    benchmark::RegisterBenchmark(nome,
                                 [passo](benchmark::State& s) {
                                   for (auto _ : s) {
                                     if (!passo()) s.SkipWithError("fallito");
                                   }
                                 })
        ->Iterations(1)
        ->Repetitions(ripetizioni)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
  };
  auto anteprima = [&] {
    auto a = estrai_anteprima(file.string(), "jpg");
    benchmark::DoNotOptimize(a);
    return a.has_value();
  };
  auto decodifica_intera = [&] {
    auto letto = fs::FileLettura::apri(file);
    auto byte = letto ? letto->leggi_tutto() : Esito<std::string>(errore("lettura"));
    auto d = byte ? decodifica(*byte, FormatoImmagine::Jpeg, Scala::Intera) : std::nullopt;
    auto r = d ? ridimensiona(d->immagine, misura_adattata(d->originale)) : std::nullopt;
    benchmark::DoNotOptimize(r);
    return r.has_value();
  };
  // One untimed call of each first, so that neither pays the libraries' first-call costs.
  if (!anteprima() || !decodifica_intera()) return 1;
  registra("anteprima", anteprima);
  registra("decodifica_intera", decodifica_intera);

  if (!misura_dichiarate(cartella, ripetizioni)) return 1;

  int argc_bench = 1;
  benchmark::Initialize(&argc_bench, argv);
  RaccoltaTempi raccolta;
  benchmark::RunSpecifiedBenchmarks(&raccolta);
  benchmark::Shutdown();

  double mediana_anteprima = raccolta.mediana("anteprima");
  double intera = raccolta.mediana("decodifica_intera");
  if (intera <= 0) return 1;
  std::printf("%dx%d: preview %.1f ms, full decode and scaling %.1f ms (medians of %d)\n", w, h,
              mediana_anteprima, intera, ripetizioni);
  std::printf("preview/full-decode ratio: %.3f\n", mediana_anteprima / intera);
  return 0;
}
