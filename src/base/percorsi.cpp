/*
 * Splits path text into typed components (prefix, root, ".", "..", name) and builds case-blind
 * comparison and lexical normalisation on that list. leggi_prefisso measures a drive, share,
 * device or verbatim prefix; componenti_di_testo emits it, then a root when a separator follows or
 * the prefix form implies one, and hands the rest to aggiungi_pezzi. On Linux the Disco rules skip
 * prefixes and cut only at "/". Comparisons lower-case every component with unicode::minuscolo,
 * and normalizza_lessicale rebuilds a string joined with backslashes.
 */
#include "base/percorsi.hpp"

#include "base/unicode.hpp"

namespace velmasta::percorsi {

namespace {

// Both slash kinds separate under the text rules; after a verbatim prefix only barra_rovescia is
// used.
bool separatore(char c) { return c == '\\' || c == '/'; }

bool lettera(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// What leggi_prefisso found; lunghezza 0 means the path has no prefix.
struct Prefisso {
  std::size_t lunghezza = 0;  // bytes of the prefix text
  bool verbatim = false;      // after it only "\" separates and "." is a component
  bool con_radice = false;    // shares and device forms always have a root component
};

// Length of the piece starting at `i` that ends at the next separator in `seps`.
std::size_t fine_pezzo(std::string_view s, std::size_t i, bool solo_backslash) {
  while (i < s.size() && !(solo_backslash ? s[i] == '\\' : separatore(s[i]))) ++i;
  // Returns the index of the separator (or s.size()), which callers use directly as an end offset.
  return i;
}

Prefisso leggi_prefisso(std::string_view s) {
  Prefisso p;
  // "\\?\" (verbatim) and "\\.\" (device) both need four bytes before anything else is read.
  if (s.size() >= 4 && s[0] == '\\' && s[1] == '\\' && (s[2] == '?' || s[2] == '.') &&
      s[3] == '\\') {
    if (s[2] == '.') {
      // \\.\name
      p.lunghezza = fine_pezzo(s, 4, false);
      p.con_radice = true;
      return p;
    }
    p.verbatim = true;
    p.con_radice = true;
    std::string_view resto = s.substr(4);
    // Only "UNC" or "unc" match here; other casings fall through to the generic verbatim form
    // below.
    if (resto.size() >= 4 && (resto.substr(0, 3) == "UNC" || resto.substr(0, 3) == "unc") &&
        resto[3] == '\\') {
      // \\?\UNC\server\share
      std::size_t srv = fine_pezzo(s, 8, true);
      // "\\?\UNC\srv\sh\x": the server ends at 11, the share at 14, so the prefix is
      // "\\?\UNC\srv\sh"; with no backslash after the server the whole string is the prefix.
      p.lunghezza = srv < s.size() ? fine_pezzo(s, srv + 1, true) : srv;
      return p;
    }
    if (resto.size() >= 2 && lettera(resto[0]) && resto[1] == ':') {
      // \\?\C:
      p.lunghezza = 6;
      // Root only if a backslash follows, which componenti_di_testo checks.
      p.con_radice = false;
      return p;
    }
    // Any other verbatim form runs to the next backslash: "\\?\vol\a" gives "\\?\vol".
    p.lunghezza = fine_pezzo(s, 4, true);
    return p;
  }
  if (s.size() >= 2 && separatore(s[0]) && separatore(s[1])) {
    // \\server\share: both pieces must be present.
    std::size_t srv = fine_pezzo(s, 2, false);
    // srv > 2 rejects an empty server name; srv < size requires a separator after it.
    if (srv > 2 && srv < s.size()) {
      std::size_t share = fine_pezzo(s, srv + 1, false);
      if (share > srv + 1) {
        p.lunghezza = share;
        p.con_radice = true;
        return p;
      }
    }
    // "\\srv" with no share yields no prefix; the leading separator then becomes a root and "srv"
    // a plain name.
    return p;
  }
  // "C:x" is drive-relative: a two-byte prefix and no root.
  if (s.size() >= 2 && lettera(s[0]) && s[1] == ':') p.lunghezza = 2;
  return p;
}

std::string testo(std::string_view s) {
  // Invalid bytes become U+FFFD, so every component text is UTF-8.
  return unicode::utf8_valido(s) ? std::string(s) : unicode::da_byte_lossy(s);
}

bool barra_rovescia(char c) { return c == '\\'; }
bool barra(char c) { return c == '/'; }

// The pieces from `i` on, cut at the separators that `separa` tells: a "." piece is a
// component only when `punti` says (or, for a path without a root, as its first piece).
void aggiungi_pezzi(std::string_view s, std::size_t i, bool (*separa)(char), bool con_radice,
                    bool punti, std::vector<Componente>& out) {
  bool primo = true;
  while (i < s.size()) {
    while (i < s.size() && separa(s[i])) ++i;
    if (i >= s.size()) break;
    std::size_t fine = i;
    while (fine < s.size() && !separa(s[fine])) ++fine;
    std::string_view pezzo = s.substr(i, fine - i);
    i = fine;
    if (pezzo == ".") {
      // ".\x" keeps its "." and so does "C:.\x", but "C:\.\x" or "\.\x" drop it.
      if (punti || (primo && !con_radice)) out.push_back({TipoComponente::Corrente, "."});
    } else if (pezzo == "..") {
      // ".." is always kept; resolving it is left to normalizza_lessicale.
      out.push_back({TipoComponente::Superiore, ".."});
    } else {
      out.push_back({TipoComponente::Nome, testo(pezzo)});
    }
    primo = false;
  }
}

// A Linux path on disk: only "/" separates.
std::vector<Componente> componenti_su_disco(std::string_view s) {
  std::vector<Componente> out;
  bool radice = !s.empty() && s[0] == '/';
  // The root's text is a backslash even on disk, so lists from both rule sets compare alike.
  if (radice) out.push_back({TipoComponente::Radice, "\\"});
  aggiungi_pezzi(s, 0, barra, radice, false, out);
  return out;
}

std::vector<Componente> componenti_di_testo(std::string_view s) {
  std::vector<Componente> out;
  Prefisso p = leggi_prefisso(s);
  std::size_t i = 0;
  if (p.lunghezza > 0) {
    out.push_back({TipoComponente::Prefisso, testo(s.substr(0, p.lunghezza))});
    i = p.lunghezza;
  }
  // After a verbatim prefix "/" belongs to the names.
  bool (*separa)(char) = p.verbatim ? barra_rovescia : separatore;
  bool radice = i < s.size() && separa(s[i]);
  if (radice || p.con_radice) out.push_back({TipoComponente::Radice, "\\"});
  // A prefix that implies a root counts as rooted, so a leading "." is dropped there.
  aggiungi_pezzi(s, i, separa, radice || p.con_radice, p.verbatim, out);
  return out;
}

}  // namespace

std::vector<Componente> componenti(std::string_view percorso, Regole regole) {
#ifdef __linux__
  if (regole == Regole::Disco) return componenti_su_disco(percorso);
#else
  (void)regole;
#endif
  return componenti_di_testo(percorso);
}

std::vector<std::string> filtra_per_appartenenza(std::string_view percorso, Regole regole) {
  std::vector<std::string> out;
  // "C:\A" gives "c:", "\" and "a": prefix and root take part in every comparison.
  for (auto& c : componenti(percorso, regole)) out.push_back(unicode::minuscolo(c.testo));
  return out;
}

bool verifica_sotto_cartella(std::string_view a, std::string_view b) {
  auto la = filtra_per_appartenenza(a);
  auto lb = filtra_per_appartenenza(b);
  // Compares whole components, so "C:\Datix" does not lie under "C:\Dati", while "c:\dati\x" does.
  if (la.size() < lb.size()) return false;
  for (std::size_t i = 0; i < lb.size(); ++i) {
    if (la[i] != lb[i]) return false;
  }
  return true;
}

bool stesso_percorso(std::string_view a, std::string_view b) {
  // "." and ".." are compared as written, so "a\..\b" and "b" differ.
  return filtra_per_appartenenza(a) == filtra_per_appartenenza(b);
}

bool is_assoluto(std::string_view percorso) {
  // Only a prefix may precede the root: "C:x" yields Prefisso then Nome and is not absolute.
  for (auto& c : componenti(percorso)) {
    if (c.tipo == TipoComponente::Radice) return true;
    if (c.tipo != TipoComponente::Prefisso) return false;
  }
  return false;
}

std::string normalizza_lessicale(std::string_view percorso) {
  std::string testa;
  std::vector<std::string> nomi;
  std::size_t superiori_iniziali = 0;  // ".." that climb out of a relative path
  bool radice = false;
  for (auto& c : componenti(percorso)) {
    switch (c.tipo) {
      case TipoComponente::Prefisso:
        testa = c.testo;
        break;
      case TipoComponente::Radice:
        radice = true;
        break;
      case TipoComponente::Corrente:
        break;
      case TipoComponente::Superiore:
        // A ".." with a root and no names left is dropped; without a root it is kept as a leading
        // "..".
        if (!nomi.empty()) {
          nomi.pop_back();
        } else if (!radice) {
          ++superiori_iniziali;
        }
        break;
      case TipoComponente::Nome:
        nomi.push_back(c.testo);
        break;
    }
  }
  std::string out = testa;
  // "C:\a\.\b\..\c" gives prefix "C:", root, names a and c, so "C:\a\c"; the first name gets no
  // separator before it.
  if (radice) out += "\\";
  bool primo = true;
  auto aggiungi = [&](const std::string& pezzo) {
    if (!primo) out += "\\";
    out += pezzo;
    primo = false;
  };
  // "a\..\.." leaves no names and one leading "..", giving "..".
  for (std::size_t i = 0; i < superiori_iniziali; ++i) aggiungi("..");
  for (auto& n : nomi) aggiungi(n);
  return out;
}

}  // namespace velmasta::percorsi
