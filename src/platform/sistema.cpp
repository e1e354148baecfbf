#include "platform/sistema.hpp"

#include <array>
#include <cstdlib>
#include <string_view>

#include "base/percorsi.hpp"

namespace velmasta::sistema {

namespace {

bool inizia_con(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() < b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool sotto_home(const std::vector<std::string>& componenti) {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return false;
  auto h = percorsi::filtra_per_appartenenza(home, percorsi::Regole::Disco);
  if (h.size() <= 1) return false;  // "/" exempts nothing
  return inizia_con(componenti, h);
}

}  // namespace

bool protetto_dalla_piattaforma(const std::vector<std::string>& c) {
#ifdef __linux__
  for (const auto& nome : c) {
    if (nome.size() > 1 && nome.front() == '.' && nome != "..") return true;
  }
  // Only absolute paths without a prefix are Linux paths.
  if (c.size() < 2 || c[0] != "\\") return false;
  static constexpr std::array<std::string_view, 18> alberi = {
      "proc", "sys", "dev",   "run",   "boot",   "usr", "etc", "var",  "bin",
      "sbin", "lib", "lib32", "lib64", "libx32", "opt", "srv", "snap", "lost+found"};
  bool in_albero = false;
  for (auto a : alberi) {
    if (c[1] == a) {
      in_albero = true;
      break;
    }
  }
  if (!in_albero) return false;
  if (c[1] == "run" && c.size() >= 3 && c[2] == "media") return false;
  return !sotto_home(c);
#else
  (void)c;
  return false;
#endif
}

}  // namespace velmasta::sistema
