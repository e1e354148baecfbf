/*
 * Tells what a path is on disk: a folder's device and inode through stat, and a fully resolved
 * path through realpath, which walks up to the deepest existing ancestor when the path does not
 * exist yet.
 */
#include "platform/identita.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace velmasta::fs {

namespace {

std::optional<std::string> risolvi(const std::string& percorso, int& err) {
  // With a null buffer, realpath allocates its result with malloc, so std::free releases it once
  // it has been copied into a string.
  std::unique_ptr<char, decltype(&std::free)> reale(::realpath(percorso.c_str(), nullptr),
                                                    &std::free);
  err = reale ? 0 : errno;
  if (!reale) return std::nullopt;
  return std::string(reale.get());
}

}  // namespace

std::optional<Identita> identita_cartella(std::string_view percorso) {
  if (percorso.empty() || percorso.find('\0') != std::string_view::npos) return std::nullopt;
  struct stat st {};
  if (::stat(std::string(percorso).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return std::nullopt;
  }
  return Identita{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<std::string> percorso_reale(std::string_view percorso) {
  if (!percorso.starts_with('/') || percorso.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string esistente(percorso);
  std::string resto;
  for (;;) {
    while (esistente.size() > 1 && esistente.back() == '/') esistente.pop_back();
    int err = 0;
    if (auto reale = risolvi(esistente, err)) {
      if (resto.empty()) return reale;
      if (reale->back() != '/') *reale += '/';
      return *reale + resto;
    }
    // Only a name that is not there yet is taken off; any other failure leaves the path
    // unknown.
    if ((err != ENOENT && err != ENOTDIR) || esistente == "/") return std::nullopt;
    auto barra = esistente.rfind('/');
    std::string nome = esistente.substr(barra + 1);
    // For /a/b/c where only /a exists, c is taken off and then b, so resto becomes b/c and the
    // result is the real path of /a followed by /b/c.
    resto = resto.empty() ? nome : nome + "/" + resto;
    // A name directly under the root leaves "/" rather than an empty string.
    esistente.erase(barra == 0 ? 1 : barra);
  }
}

}  // namespace velmasta::fs
