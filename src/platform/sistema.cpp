/*
 * Decides which disk paths the host platform keeps for itself. On Linux, ZoneProtette holds the
 * lower-cased component lists of fixed system trees and of exempted folders, namely "/run/media"
 * and the home folder. protegge then matches a path's components against both lists.
 * protetto_dalla_piattaforma keeps one instance per thread and rebuilds it whenever HOME changes.
 * On other platforms nothing is protected.
 */
#include "platform/sistema.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "base/percorsi.hpp"

namespace velmasta::sistema {

namespace {

// An empty `b` matches every `a`; the size check keeps std::equal within `a`.
bool inizia_con(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return a.size() >= b.size() && std::equal(b.begin(), b.end(), a.begin());
}

// The lower-cased components of an absolute path below the root; none for any other.
std::optional<std::vector<std::string>> sotto_la_radice(const std::string& percorso) {
  if (!percorso.starts_with('/')) return std::nullopt;
  auto c = percorsi::filtra_per_appartenenza(percorso, percorsi::Regole::Disco);
  // Fewer than two components means the root alone, so "/" neither protects nor exempts.
  if (c.size() < 2) return std::nullopt;
  return c;
}

ZoneProtette della_piattaforma_con(const char* casa) {
#ifdef __linux__
  std::vector<std::string> esenti = {"/run/media"};
  if (casa != nullptr) esenti.emplace_back(casa);
  return ZoneProtette(
      {"/proc", "/sys", "/dev", "/run", "/boot", "/usr", "/etc", "/var", "/bin", "/sbin", "/lib",
       "/lib32", "/lib64", "/libx32", "/opt", "/srv", "/snap", "/lost+found"},
      esenti);
#else
  (void)casa;
  return ZoneProtette({}, {});
#endif
}

}  // namespace

ZoneProtette::ZoneProtette(const std::vector<std::string>& alberi,
                           const std::vector<std::string>& esenti) {
  for (const auto& a : alberi) {
    if (auto c = sotto_la_radice(a)) {
      // Only trees count towards the depth; exempted folders never raise it.
      profondita_ = std::max(profondita_, c->size());
      alberi_.push_back(std::move(*c));
    }
  }
  for (const auto& e : esenti) {
    if (auto c = sotto_la_radice(e)) {
      componenti_esenti_.push_back(std::move(*c));
      // The original spelling is kept, in the given order, beside the compared components.
      esenti_.push_back(e);
    }
  }
}

ZoneProtette ZoneProtette::della_piattaforma() {
  return della_piattaforma_con(std::getenv("HOME"));
}

bool ZoneProtette::protegge(const std::vector<std::string>& c) const {
#ifdef __linux__
  for (const auto& nome : c) {
    // ".." and "." never count as hidden; ".config" protects at any depth.
    if (nome.size() > 1 && nome.front() == '.' && nome != "..") return true;
  }
  // Only absolute paths without a prefix are Linux paths.
  if (c.size() < 2 || c[0] != "\\") return false;
  auto sotto = [&](const std::vector<std::string>& base) { return inizia_con(c, base); };
  // The exemption wins: "/run/media/x" lies under "/run" but stays unprotected.
  return std::any_of(alberi_.begin(), alberi_.end(), sotto) &&
         std::none_of(componenti_esenti_.begin(), componenti_esenti_.end(), sotto);
#else
  (void)c;
  return false;
#endif
}

bool protetto_dalla_piattaforma(const std::vector<std::string>& componenti) {
  // Made again only when HOME has changed since this thread last made them.
  thread_local std::optional<std::string> casa_vista;
  thread_local std::optional<ZoneProtette> zone;
  const char* casa = std::getenv("HOME");
  // An unset HOME counts as a change only when a value was seen before.
  bool cambiata = casa == nullptr ? casa_vista.has_value() : (!casa_vista || *casa_vista != casa);
  if (!zone || cambiata) {
    zone = della_piattaforma_con(casa);
    casa_vista = casa == nullptr ? std::nullopt : std::optional<std::string>(casa);
  }
  return zone->protegge(componenti);
}

}  // namespace velmasta::sistema
