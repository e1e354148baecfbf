/*
 * Manages an XDG autostart entry that starts the running program with --hidden at login. The
 * entry's path comes from XDG_CONFIG_HOME or the home folder, and its text quotes the executable
 * for an Exec= value. Enabling writes the entry through the atomic store writer, disabling unlinks
 * it, and the check reads it and looks for Hidden=true in [Desktop Entry]. avvio_al_login_xdg
 * wraps the three, so each call resolves the path again.
 */
#include "platform/avvio_login.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "base/unicode.hpp"
#include "platform/cartelle.hpp"
#include "platform/file.hpp"

namespace velmasta::avvio_login {

namespace stdfs = std::filesystem;

namespace {

// Trims spaces and tabs at the front, and spaces, tabs and carriage returns at the back, so a line
// ending in CRLF still compares equal.
std::string_view senza_spazi(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Hidden=true in the group [Desktop Entry]: the desktop then treats the entry as deleted.
bool nascosta(std::string_view testo) {
  bool nel_gruppo = false;
  while (!testo.empty()) {
    auto fine = testo.find('\n');
    std::string_view riga = senza_spazi(testo.substr(0, fine));
    // With no newline left this was the last line, and the loop ends after it.
    testo = fine == std::string_view::npos ? std::string_view{} : testo.substr(fine + 1);
    if (riga.starts_with('[')) {
      // Any group header switches the state, so a Hidden key in a later group is ignored.
      nel_gruppo = riga == "[Desktop Entry]";
      continue;
    }
    auto uguale = riga.find('=');
    // Comments, lines without '=' and keys outside the group are skipped. Key and value are
    // trimmed separately, so "Hidden = true" also matches.
    if (!nel_gruppo || riga.starts_with('#') || uguale == std::string_view::npos) continue;
    if (senza_spazi(riga.substr(0, uguale)) == "Hidden" &&
        senza_spazi(riga.substr(uguale + 1)) == "true") {
      return true;
    }
  }
  return false;
}

Esito<stdfs::path> eseguibile_in_corso() {
  std::error_code ec;
  // Reads the target of the kernel's /proc/self/exe link, which is the running binary's path.
  stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) return errore("percorso del programma non trovato: " + fs::errore_os(ec.value()));
  return exe;
}

}  // namespace

Esito<stdfs::path> file_voce_avvio() {
  stdfs::path config;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME counts as unset and falls back to ~/.config.
  if (xdg != nullptr && stdfs::path(xdg).is_absolute()) {
    config = xdg;
  } else if (auto home = cartelle::cartella_home()) {
    config = *home / ".config";
  } else {
    return errore("impossibile determinare la cartella home dell'utente");
  }
  return config / "autostart" / (std::string(cartelle::IDENTIFICATORE) + ".desktop");
}

std::string argomento_exec(std::string_view argomento) {
  // First pass: wraps the argument in double quotes and backslash-escapes the four characters that
  // stay special inside them.
  std::string citato = "\"";
  for (char c : argomento) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') citato += '\\';
    citato += c;
  }
  citato += '"';
  // Second pass escapes the quoted text as a string value, doubling every backslash, including
  // those just added, and doubling '%' so it is no field code. For example, a"b becomes "a\"b"
  // after the first pass, then "a\\"b".
  std::string out;
  for (char c : citato) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '%':
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  return out;
}

Esito<std::string> testo_voce_avvio(const stdfs::path& eseguibile) {
  // A desktop entry is UTF-8 text: a path that is not would start some other program.
  if (!eseguibile.is_absolute() || !unicode::utf8_valido(eseguibile.native())) {
    return errore("percorso del programma non utilizzabile per l'avvio: " +
                  fs::testo_percorso(eseguibile));
  }
  // --hidden follows the closing quote after a space, so it is an argument of its own.
  return "[Desktop Entry]\nType=Application\nName=Velmasta\nExec=" +
         argomento_exec(eseguibile.native()) +
         " --hidden\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
}

Esito<void> abilita(const stdfs::path& voce, const stdfs::path& eseguibile) {
  auto testo = testo_voce_avvio(eseguibile);
  if (!testo) return errore(testo.error());
  // A desktop file like any other of the user's, readable by the session's tools.
  return fs::scrivi_store(voce, *testo, fs::operazioni_di_sistema(), fs::MODI_COMUNI);
}

Esito<void> disabilita(const stdfs::path& voce) {
  // A missing entry already means disabled, so ENOENT counts as success; other errors carry the
  // system's text.
  if (::unlink(voce.c_str()) != 0 && errno != ENOENT) return errore(fs::errore_os(errno));
  return {};
}

Esito<bool> abilitato(const stdfs::path& voce) {
  auto testo = fs::leggi_se_presente(voce);
  if (!testo) return errore(testo.error());
  // An absent file gives false, and a present one is enabled unless it says Hidden=true. A file
  // that stats but cannot be read is an error.
  return *testo && !nascosta(**testo);
}

AvvioAlLogin avvio_al_login_xdg() {
  AvvioAlLogin f;
  // Each call resolves the entry path and the executable anew.
  f.abilita = []() -> Esito<void> {
    auto voce = file_voce_avvio();
    if (!voce) return errore(voce.error());
    auto exe = eseguibile_in_corso();
    if (!exe) return errore(exe.error());
    return abilita(*voce, *exe);
  };
  f.disabilita = []() -> Esito<void> {
    auto voce = file_voce_avvio();
    if (!voce) return errore(voce.error());
    return disabilita(*voce);
  };
  f.abilitato = []() -> Esito<bool> {
    auto voce = file_voce_avvio();
    if (!voce) return errore(voce.error());
    return abilitato(*voce);
  };
  return f;
}

}  // namespace velmasta::avvio_login
