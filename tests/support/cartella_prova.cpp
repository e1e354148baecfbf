/*
 * Builds the test fixtures: a temporary folder under /tmp that is removed with everything in it,
 * helpers to write and read files, a file's latest change time, a deep folder of exact path
 * length, and an application handle wired to fixed values. The handle's callbacks share their
 * state with the AppProva fields, so what the application shows or reads is what the test sees.
 */
#include "support/cartella_prova.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "records/destinazione.hpp"

namespace velmasta::prova {

CartellaProva::CartellaProva() {
  // Always /tmp, whatever TMPDIR says: fixtures must never sit under a hidden or protected
  // folder, or the folder rules would skip them.
  char modello[] = "/tmp/velmastaprova-XXXXXX";
  // mkdtemp replaces the XXXXXX in place with a unique name, so the template has to be a writable
  // array; without a folder no test can run, so it aborts.
  char* fatto = ::mkdtemp(modello);
  if (fatto == nullptr) std::abort();
  radice_ = fatto;
  // Also aborts when the folder made counts as a system folder under the records rules, since the
  // fixtures would then be skipped.
  if (records::is_cartella_di_sistema(radice_.native())) std::abort();
}

CartellaProva::~CartellaProva() {
  // The error_code overloads keep the destructor from throwing; a folder that cannot be removed is
  // left behind.
  std::error_code ec;
  // Tests may leave read-only folders behind; make everything removable first.
  std::filesystem::permissions(radice_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(radice_, ec);
}

std::filesystem::path CartellaProva::scrivi(std::string_view relativo,
                                            std::string_view byte) const {
  std::filesystem::path p = radice_ / relativo;
  std::filesystem::create_directories(p.parent_path());
  // An existing file is truncated, so the result holds only the given bytes.
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(byte.data(), static_cast<std::streamsize>(byte.size()));
  return p;
}

std::string leggi(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns a default time point, the epoch, when stat fails.
std::chrono::system_clock::time_point ultimo_cambio(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return {};
  auto istante = [](timespec t) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
  };
  // A rename or a permission change updates only the change time, so taking the later of the two
  // still counts it as a change.
  return std::max(istante(st.st_mtim), istante(st.st_ctim));
}

// For example, with `sotto` 10 bytes long and `lunghezza` 500: 200 bytes are added (with the
// separator, 211), then 200 more (412), then resta is 87, so 87 bytes bring it to exactly 500.
// When `sotto` is already that long, nothing is added.
std::filesystem::path cartella_lunga(const std::filesystem::path& sotto, std::size_t lunghezza) {
  std::filesystem::path p = sotto;
  while (p.native().size() < lunghezza) {
    // The last name takes the rest; the others leave it at least a few bytes.
    const std::size_t resta = lunghezza - p.native().size() - 1;
    p /= std::string(resta > 250 ? 200 : resta, 'd');
  }
  std::filesystem::create_directories(p);
  return p;
}

AppProva::AppProva(std::filesystem::path d, std::uint64_t ora)
    : dati(std::move(d)), notifiche(std::make_shared<std::vector<NotificaRegistrata>>()) {
  // The lambdas capture copies of the path and of the shared vector pointer, so the handle records
  // into the same vector that `notifiche` exposes.
  auto cartella = dati;
  app.cartella_dati = [cartella]() -> Esito<std::filesystem::path> { return cartella; };
  app.cartella_desktop = [] { return std::optional<std::filesystem::path>{}; };
  auto registro = notifiche;
  app.mostra_notifica = [registro](const std::string& t, const std::string& c) {
    registro->push_back({t, c});
  };
  app.orologio = [ora] { return ora; };
  // Both clocks give the same instant, `ora` seconds after the epoch.
  app.orologio_preciso = [ora] {
    return std::chrono::system_clock::time_point(std::chrono::seconds(ora));
  };
}

}  // namespace velmasta::prova
