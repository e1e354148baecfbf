#pragma once

// Text rules of paths, the same on every host: components split at "\" and "/", drive,
// share and verbatim prefixes, case-blind comparison. Nothing touches the disk.

#include <string>
#include <string_view>
#include <vector>

namespace velmasta::percorsi {

enum class TipoComponente { Prefisso, Radice, Corrente, Superiore, Nome };

struct Componente {
  TipoComponente tipo;
  std::string testo;  // exactly as written (the root is a single backslash)
};

// How a path is cut into components.
enum class Regole {
  // The platform's text rules above ("\" and "/", prefixes), for paths that the model or the
  // page wrote and for the Windows examples of the rules.
  Testo,
  // A name on this host's disk: on Linux only "/" separates, a backslash belongs to the name
  // and there are no drive or share prefixes (a leading "/" is the root, "." and ".." as in the
  // text rules); elsewhere the text rules.
  Disco,
};

// The component list of a path, texts as written (bytes that are not UTF-8 become U+FFFD).
std::vector<Componente> componenti(std::string_view percorso, Regole regole = Regole::Testo);

// The lower-cased component texts on which every folder test rests.
std::vector<std::string> filtra_per_appartenenza(std::string_view percorso,
                                                 Regole regole = Regole::Testo);

// True when path `a` is path `b` or lies under it (component by component, case-blind).
bool verifica_sotto_cartella(std::string_view a, std::string_view b);

// Same component list (same count, each equal after lower-casing).
bool stesso_percorso(std::string_view a, std::string_view b);

// True when the path has a root separator ("C:\x", "\\srv\share\x", "/home/u"); "x",
// ".\x" and "C:x" are not absolute.
bool is_assoluto(std::string_view percorso);

// "." pieces dropped and ".." resolved against the preceding name, never above the root;
// the result keeps the prefix and the root and joins names with "\".
std::string normalizza_lessicale(std::string_view percorso);

}  // namespace velmasta::percorsi
