/*
 * Decides whether a scanned path falls under excluded folders by comparing each lower-cased path
 * component with a fixed list of folder names and with the parts of the user's profile exclusions.
 * The user's texts are split once, in EsclusioniProfilo's constructor; each path test then splits
 * the path, by the host's disk separators or by the text rules, and checks every piece for exact
 * equality. One matching piece excludes the whole path, so exclusions are not anchored: "a/b"
 * excludes any path with an "a" or a "b" component anywhere.
 */
#include "search/esclusione.hpp"

#include <algorithm>
#include <array>

#include "base/unicode.hpp"

namespace velmasta::search {

namespace {

// Compared whole against lower-cased pieces, so "Node_Modules" matches but "node_modules2" does
// not; entries must stay lower case to match at all.
constexpr std::array<std::string_view, 7> NOMI_ESCLUSI = {
    ".git", "temp", "cache", "target", ".cargo", "appdata", "node_modules"};

bool separatore(char c) { return c == '/' || c == '\\'; }

// Where a path on this host's disk ends a piece.
bool separatore_su_disco(char c) {
#ifdef __linux__
  // On Linux a backslash is an ordinary byte in a file name, so only "/" splits a path on disk.
  return c == '/';
#else
  return separatore(c);
#endif
}

// Calls f on each stretch between separators, empty ones included: "/a//b" gives "", "a", "", "b",
// and an empty text gives one empty piece.
template <class F>
void per_ogni_pezzo(std::string_view testo, bool (*separa)(char), F f) {
  std::size_t inizio = 0;
  // The bound is inclusive so the stretch after the last separator is also passed on.
  for (std::size_t i = 0; i <= testo.size(); ++i) {
    if (i == testo.size() || separa(testo[i])) {
      f(testo.substr(inizio, i - inizio));
      inizio = i + 1;
    }
  }
}

// The parts of every exclusion, trimmed and lower-cased, empty ones dropped. Each part acts
// on its own, wherever it stands in a path.
std::vector<std::string> parti_esclusioni(const std::vector<std::string>& escludi) {
  std::vector<std::string> parti;
  for (const auto& voce : escludi) {
    // Trimmed before splitting and again per piece, so "  Foo / Bar " gives "foo" and "bar".
    std::string bassa = unicode::minuscolo(unicode::rifila(voce));
    per_ogni_pezzo(bassa, separatore, [&](std::string_view pezzo) {
      std::string_view parte = unicode::rifila(pezzo);
      // Empty parts must go: path pieces may be empty, e.g. before a leading "/", and an empty
      // part would match them and exclude every absolute path.
      if (!parte.empty()) parti.emplace_back(parte);
    });
  }
  return parti;
}

bool escluso(std::string_view percorso, const std::vector<std::string>& parti,
             percorsi::Regole regole) {
  // Case-insensitive only because both the pieces and the parts are lower-cased the same way.
  for (const auto& pezzo : collect_lowercase_path_pieces(percorso, regole)) {
    if (std::find(NOMI_ESCLUSI.begin(), NOMI_ESCLUSI.end(), pezzo) != NOMI_ESCLUSI.end()) {
      return true;
    }
    if (std::find(parti.begin(), parti.end(), pezzo) != parti.end()) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> collect_lowercase_path_pieces(std::string_view percorso,
                                                       percorsi::Regole regole) {
  std::vector<std::string> pezzi;
  per_ogni_pezzo(percorso, regole == percorsi::Regole::Disco ? separatore_su_disco : separatore,
                 [&](std::string_view p) { pezzi.push_back(unicode::minuscolo(p)); });
  return pezzi;
}

EsclusioniProfilo::EsclusioniProfilo(const std::vector<std::string>& escludi)
    : parti_(parti_esclusioni(escludi)) {}

bool EsclusioniProfilo::esclude(std::string_view percorso, percorsi::Regole regole) const {
  return escluso(percorso, parti_, regole);
}

bool is_excluded_path(std::string_view percorso, const std::vector<std::string>& escludi,
                      percorsi::Regole regole) {
  // Splits the exclusions again on every call; EsclusioniProfilo does it once for many paths.
  return EsclusioniProfilo(escludi).esclude(percorso, regole);
}

std::vector<FileRecord> escludi_file_profilo(std::vector<FileRecord> records,
                                             const std::vector<std::string>& escludi) {
  const EsclusioniProfilo esclusioni(escludi);
  // erase_if keeps the survivors in their order; every path is tested under the default disk
  // rules.
  std::erase_if(records, [&](const FileRecord& r) { return esclusioni.esclude(r.path); });
  return records;
}

}  // namespace velmasta::search
