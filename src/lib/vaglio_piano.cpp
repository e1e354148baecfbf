/*
 * Checks each origin of a plan against the configured scope. A Vaglio is built once per plan: it
 * splits the roots and the data folder into pieces and resolves the data folder's real path. It
 * then judges each origin, caching link and real-folder lookups by folder. vaglia_piano keeps the
 * admitted moves in order with one flag per entry, and unisci_falliti later uses those flags with
 * the mover's failures.
 */
#include "lib/vaglio_piano.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

#include "search/filtro_voci.hpp"

namespace velmasta::lib {

namespace {

using Pezzi = std::vector<std::string_view>;

// The names of an absolute path, split at "/" only (a Linux name may hold a backslash); none
// when the path is relative, holds a NUL or has a "." or ".." piece.
std::optional<Pezzi> pezzi_assoluti(std::string_view percorso) {
  // A NUL would cut the c_str handed to lstat and realpath, so those calls would see a different
  // path.
  if (!percorso.starts_with('/') || percorso.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  Pezzi pezzi;
  while (!percorso.empty()) {
    auto fine = percorso.find('/');
    std::string_view pezzo = percorso.substr(0, fine);
    if (pezzo == "." || pezzo == "..") return std::nullopt;
    // Empty pieces from "//" or a trailing "/" are skipped: "/home//a/" gives {"home","a"} and "/"
    // alone gives none.
    if (!pezzo.empty()) pezzi.push_back(pezzo);
    if (fine == std::string_view::npos) break;
    percorso.remove_prefix(fine + 1);
  }
  return pezzi;
}

bool inizia_con(const Pezzi& pezzi, const Pezzi& base) {
  // Whole pieces are compared, so "/home/ab" is not under "/home/a".
  return base.size() <= pezzi.size() && std::equal(base.begin(), base.end(), pezzi.begin());
}

std::string unisci(const Pezzi& pezzi, std::size_t quanti) {
  std::string out;
  for (std::size_t i = 0; i < quanti; ++i) {
    out += '/';
    out += pezzi[i];
  }
  // With no pieces the result is "/"; for example unisci({"home","a","f"}, 2) gives "/home/a".
  return out.empty() ? "/" : out;
}

std::optional<std::string> percorso_reale(const std::string& percorso) {
  // realpath with a null buffer allocates the result, which std::free releases; a missing path
  // yields nothing.
  std::unique_ptr<char, decltype(&std::free)> reale(::realpath(percorso.c_str(), nullptr),
                                                    &std::free);
  if (!reale) return std::nullopt;
  return std::string(reale.get());
}

class Vaglio {
 public:
  // `ambito_` is a reference, so the scope must outlive the Vaglio. A root that does not split is
  // dropped and admits nothing.
  explicit Vaglio(const AmbitoPiano& ambito)
      : ambito_(ambito), filtro_(ambito.destinazione), dati_(ambito.cartella_dati.native()) {
    for (const auto& r : ambito.radici) {
      if (auto p = pezzi_assoluti(r)) radici_.push_back(std::move(*p));
    }
    // Without an absolute data folder the name check is skipped, and without a resolvable one the
    // real-folder check is skipped.
    if (auto p = pezzi_assoluti(dati_)) pezzi_dati_ = std::move(*p);
    if (auto reale = percorso_reale(dati_)) {
      dati_reale_ = std::move(*reale);
      if (auto p = pezzi_assoluti(dati_reale_)) pezzi_dati_reale_ = std::move(*p);
    }
  }

  bool ammessa(const std::string& origine) {
    auto pezzi = pezzi_assoluti(origine);
    // No pieces means the origin is "/" itself.
    if (!pezzi || pezzi->empty()) return false;
    if (!pezzi_dati_.empty() && inizia_con(*pezzi, pezzi_dati_)) return false;
    if (ambito_.tutto_il_pc && filtro_.scarta(origine)) return false;
    bool sotto_radice = std::any_of(radici_.begin(), radici_.end(),
                                    [&](const Pezzi& radice) { return sotto(*pezzi, radice); });
    return sotto_radice && !cartella_nei_dati(*pezzi);
  }

 private:
  // Below the root, not passed over by the walk of "/", no link on the way down.
  bool sotto(const Pezzi& pezzi, const Pezzi& radice) {
    // The origin must be strictly longer than the root, so the root itself never passes.
    if (pezzi.size() <= radice.size() || !inizia_con(pezzi, radice)) return false;
    // An empty root is "/".
    if (radice.empty() && pezzi.front() == "tmp") return false;
    // Only the folders between root and file are checked: for root "/home/u" and "/home/u/a/b/f",
    // these are "/home/u/a" and "/home/u/a/b".
    for (std::size_t k = radice.size() + 1; k < pezzi.size(); ++k) {
      if (collegamento(unisci(pezzi, k))) return false;
    }
    return true;
  }

  bool collegamento(const std::string& cartella) {
    // Each folder is checked with lstat at most once per plan; a failed lstat counts as no link.
    auto [it, nuova] = collegamenti_.try_emplace(cartella, false);
    if (nuova) {
      struct stat st {};
      it->second = ::lstat(cartella.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    return it->second;
  }

  // Where the file's folder really is, for a root that is itself a link into the data folder.
  bool cartella_nei_dati(const Pezzi& pezzi) {
    if (pezzi_dati_reale_.empty()) return false;
    // The file's parent folder; `pezzi` is non-empty here because `ammessa` refused empty ones.
    std::string cartella = unisci(pezzi, pezzi.size() - 1);
    auto [it, nuova] = nei_dati_.try_emplace(cartella, false);
    if (nuova) {
      auto reale = percorso_reale(cartella);
      auto p = reale ? pezzi_assoluti(*reale) : std::nullopt;
      // A folder whose real path cannot be resolved counts as outside the data folder.
      it->second = p && inizia_con(*p, pezzi_dati_reale_);
    }
    return it->second;
  }

  const AmbitoPiano& ambito_;
  search::FiltroVoci filtro_;
  std::string dati_;
  std::string dati_reale_;
  Pezzi pezzi_dati_;
  Pezzi pezzi_dati_reale_;
  std::vector<Pezzi> radici_;
  std::unordered_map<std::string, bool> collegamenti_;
  std::unordered_map<std::string, bool> nei_dati_;
};

}  // namespace

PianoVagliato vaglia_piano(const organizer::PianoVelmasto& piano, const AmbitoPiano& ambito) {
  Vaglio vaglio(ambito);
  PianoVagliato out;
  // The fields besides the moves are copied; the moves list starts empty and receives only
  // admitted entries.
  out.piano = {piano.creato, piano.modello, piano.cartelle, {}, piano.da_rivedere};
  out.ammesso.reserve(piano.spostamenti.size());
  for (const auto& s : piano.spostamenti) {
    bool ok = vaglio.ammessa(s.origine);
    out.ammesso.push_back(ok);
    if (ok) out.piano.spostamenti.push_back(s);
  }
  return out;
}

std::vector<organizer::SpostamentoFallito> unisci_falliti(
    const organizer::PianoVelmasto& piano, const std::vector<bool>& ammesso,
    std::vector<organizer::SpostamentoFallito> del_motore) {
  std::vector<organizer::SpostamentoFallito> out;
  std::size_t j = 0;
  // `ammesso` must come from vaglia_piano on this same plan. For plan [a,b,c] with flags [1,0,1]
  // and mover failures [c], the result is [b (FUORI_AMBITO), c].
  for (std::size_t i = 0; i < piano.spostamenti.size(); ++i) {
    const auto& origine = piano.spostamenti[i].origine;
    if (!ammesso[i]) {
      out.push_back({origine, FUORI_AMBITO});
    } else if (j < del_motore.size() && del_motore[j].path == origine) {
      out.push_back(std::move(del_motore[j++]));
    }
  }
  // Mover failures that matched no entry keep their order at the end.
  for (; j < del_motore.size(); ++j) out.push_back(std::move(del_motore[j]));
  return out;
}

}  // namespace velmasta::lib
