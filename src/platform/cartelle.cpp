/*
 * Resolves the user's home, data and desktop folders from the environment, the password database
 * and the XDG user-dirs file. cartella_home is the base for the others. The data folder is the
 * data root joined with the identifier, and the desktop falls back from user-dirs.dirs to
 * ~/Desktop.
 */
#include "platform/cartelle.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace velmasta::cartelle {

namespace stdfs = std::filesystem;

namespace {

std::optional<std::string> variabile(const char* nome) {
  const char* v = std::getenv(nome);
  // An empty variable counts as unset.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

// The value of XDG_DESKTOP_DIR in user-dirs.dirs: "$HOME/..." or an absolute path.
std::optional<stdfs::path> desktop_xdg(const stdfs::path& home) {
  stdfs::path config = home / ".config";
  // A relative XDG_CONFIG_HOME is ignored, as with the autostart path.
  if (auto x = variabile("XDG_CONFIG_HOME"); x && stdfs::path(*x).is_absolute()) config = *x;
  std::ifstream in(config / "user-dirs.dirs");
  std::string riga;
  const std::string_view chiave = "XDG_DESKTOP_DIR=";
  // Only the first XDG_DESKTOP_DIR line counts: a malformed value there ends the search with none,
  // and no later line is read.
  while (std::getline(in, riga)) {
    std::string_view r = riga;
    while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
    if (!r.starts_with(chiave)) continue;
    r.remove_prefix(chiave.size());
    if (r.size() < 2 || r.front() != '"') return std::nullopt;
    auto fine = r.find('"', 1);
    if (fine == std::string_view::npos) return std::nullopt;
    std::string_view valore = r.substr(1, fine - 1);
    stdfs::path p;
    // $HOME is expanded only at the start. The slashes after it are dropped so that joining does
    // not give an absolute path that replaces home; for example, "$HOME/Desk" gives home/Desk.
    if (valore.starts_with("$HOME")) {
      std::string_view resto = valore.substr(5);
      while (!resto.empty() && resto.front() == '/') resto.remove_prefix(1);
      p = home / std::string(resto);
    } else if (valore.starts_with("/")) {
      p = std::string(valore);
    } else {
      return std::nullopt;
    }
    // A desktop set to the home folder itself means the user has none.
    if (p.lexically_normal() == home.lexically_normal() ||
        p.lexically_normal() == (home / "").lexically_normal()) {
      return std::nullopt;
    }
    return p;
  }
  return std::nullopt;
}

}  // namespace

std::optional<stdfs::path> cartella_home() {
  // A relative HOME is ignored, and the password database is asked instead.
  if (auto h = variabile("HOME"); h && stdfs::path(*h).is_absolute()) return stdfs::path(*h);
  long dim = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no limit to report; 16384 bytes are used then.
  std::vector<char> buf(dim > 0 ? static_cast<std::size_t>(dim) : 16384);
  struct passwd pw {};
  struct passwd* trovato = nullptr;
  // Success needs a zero return, an entry found and an absolute home directory; anything else
  // gives none.
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &trovato) == 0 && trovato &&
      pw.pw_dir && pw.pw_dir[0] == '/') {
    return stdfs::path(pw.pw_dir);
  }
  return std::nullopt;
}

Esito<stdfs::path> radice_dati_utente() {
  // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share.
  if (auto x = variabile("XDG_DATA_HOME"); x && stdfs::path(*x).is_absolute()) {
    return stdfs::path(*x);
  }
  auto home = cartella_home();
  if (!home) return errore("impossibile determinare la cartella home dell'utente");
  return *home / ".local" / "share";
}

Esito<stdfs::path> cartella_dati_utente() {
  auto radice = radice_dati_utente();
  if (!radice) return errore("cartella dati non trovata: " + radice.error());
  return *radice / IDENTIFICATORE;
}

std::optional<stdfs::path> cartella_desktop_utente() {
  auto home = cartella_home();
  if (!home) return std::nullopt;
  if (auto d = desktop_xdg(*home)) return d;
  std::error_code ec;
  stdfs::path d = *home / "Desktop";
  // ~/Desktop is taken only when it is a directory; an error in the check counts as absent.
  if (stdfs::is_directory(d, ec)) return d;
  return std::nullopt;
}

}  // namespace velmasta::cartelle
