/*
 * Decides, file by file, whether a path lies where an organising scan of the configured scope
 * could have walked. A VaglioFile builds one Stato from an AmbitoPiano: the destination and
 * data-folder filter, the profile exclusions, and the usable roots split into pieces. rifiuto then
 * runs its checks in a fixed order and returns the first refusal. Stato caches, per folder text,
 * whether the walk could pass through that folder, so one VaglioFile reused over a whole plan or
 * record list looks at each folder once. vaglia_piano and vaglia_file each build one VaglioFile
 * per call, and unisci_falliti merges its refusals with the mover's failures.
 */
#include "organizer/vaglio_piano.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <unordered_map>

#include "base/unicode.hpp"
#include "organizer/pezzi_percorso.hpp"
#include "platform/file.hpp"
#include "platform/sistema.hpp"
#include "platform/unita.hpp"
#include "records/destinazione.hpp"
#include "search/esclusione.hpp"
#include "search/filtro_voci.hpp"

namespace velmasta::organizer {

namespace {

// Joins the first quanti pieces into an absolute text: pieces {home, a, b} with quanti 2 give
// "/home/a", and quanti 0 gives "/".
std::string unisci(const Pezzi& pezzi, std::size_t quanti) {
  std::string out;
  for (std::size_t i = 0; i < quanti; ++i) {
    out += '/';
    out += pezzi[i];
  }
  return out.empty() ? "/" : out;
}

// A path the system cannot take in one piece, or a name longer than it allows: recovery looks
// a moved file up by its whole path, and undo walks it back name by name.
bool oltre_i_limiti(std::string_view origine, const Pezzi& pezzi) {
  return origine.size() > sistema::LUNGHEZZA_MASSIMA_PERCORSO ||
         std::any_of(pezzi.begin(), pezzi.end(), [](std::string_view pezzo) {
           return pezzo.size() > sistema::LUNGHEZZA_MASSIMA_NOME;
         });
}

std::string_view troppo_lungo() {
  // Built on the first call and kept, so the returned view stays valid for the rest of the
  // program.
  static const std::string testo = fs::errore_os(ENAMETOOLONG);
  return testo;
}

bool collegamento(const std::string& percorso) {
  struct stat st {};
  // lstat does not follow the last name, so a link is seen as a link. A path lstat cannot read
  // counts as no link.
  return ::lstat(percorso.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct Radice {
  std::string testo;
  Pezzi pezzi;
  bool esclusa = false;  // it lies in the destination or the data folder as it really is
};

}  // namespace

struct VaglioFile::Stato {
  explicit Stato(const AmbitoPiano& ambito)
      : filtro(search::FiltroVoci::dei_luoghi(
            {ambito.destinazione, fs::testo_percorso(ambito.cartella_dati)})),
        esclusioni(ambito.escludi) {
    for (const auto& r : ambito.radici) {
      // Roots holding a control character, or not splittable as absolute paths, are dropped here
      // and so never match any file.
      if (!unicode::ha_carattere_di_controllo(r) && pezzi_assoluti(r)) {
        radici.push_back({r, {}, {}});
      }
    }
    // The pieces point into the texts, which no longer move.
    for (auto& r : radici) {
      r.pezzi = *pezzi_assoluti(r.testo);
      r.esclusa = filtro.radice_esclusa(r.testo);
    }
  }

  // Below the root, not passed over by the walk of "/", no link or excluded place on the
  // way down: the folders the walk would have entered.
  bool sotto(const Pezzi& pezzi, const Radice& radice) {
    // The root must have strictly fewer pieces than the path, so the root itself never passes.
    if (radice.esclusa || pezzi.size() <= radice.pezzi.size() || !inizia_con(pezzi, radice.pezzi)) {
      return false;
    }
    // Only the root "/" has no pieces; below it, any path whose first piece is tmp is refused.
    if (radice.pezzi.empty() && pezzi.front() == "tmp") return false;
    // k starts one past the root, so the root folder itself is not checked, and the last piece is
    // left to rifiuto's own link test. For root /home and /home/a/b/f, the folders checked are
    // /home/a and /home/a/b.
    for (std::size_t k = radice.pezzi.size() + 1; k < pezzi.size(); ++k) {
      if (!cartella_percorribile(unisci(pezzi, k))) return false;
    }
    return true;
  }

  bool cartella_percorribile(const std::string& cartella) {
    // try_emplace inserts true only when the text is new, so each folder is examined once per
    // VaglioFile. A folder lstat cannot read stays passable.
    auto [it, nuova] = cartelle.try_emplace(cartella, true);
    if (nuova) {
      struct stat st {};
      if (::lstat(cartella.c_str(), &st) == 0) {
        // A link never passes. A real folder fails when the filter excludes its device and inode,
        // so an excluded place fails whatever path reaches it.
        it->second = !S_ISLNK(st.st_mode) &&
                     !(S_ISDIR(st.st_mode) &&
                       filtro.identita_esclusa({static_cast<std::uint64_t>(st.st_dev),
                                                static_cast<std::uint64_t>(st.st_ino)}));
      }
    }
    return it->second;
  }

  search::FiltroVoci filtro;
  search::EsclusioniProfilo esclusioni;
  std::vector<Radice> radici;
  std::unordered_map<std::string, bool> cartelle;
};

VaglioFile::VaglioFile(const AmbitoPiano& ambito) : s_(std::make_unique<Stato>(ambito)) {}

VaglioFile::~VaglioFile() = default;

std::string_view VaglioFile::rifiuto(const std::string& origine) {
  if (unicode::ha_carattere_di_controllo(origine)) return FUORI_AMBITO;
  auto pezzi = pezzi_assoluti(origine);
  if (!pezzi || pezzi->empty()) return FUORI_AMBITO;
  if (oltre_i_limiti(origine, *pezzi)) return troppo_lungo();
  if (records::is_cartella_di_sistema(origine)) return IN_ZONA_PROTETTA;
  if (s_->filtro.sotto_escluso(origine) || s_->esclusioni.esclude(origine)) return FUORI_AMBITO;
  bool sotto_radice = std::any_of(s_->radici.begin(), s_->radici.end(),
                                  [&](const Radice& r) { return s_->sotto(*pezzi, r); });
  // The lstat of the file itself comes last, after a root has matched.
  if (!sotto_radice || collegamento(origine)) return FUORI_AMBITO;
  return {};
}

AmbitoPiano ambito_delle_impostazioni(const Applicazione& app,
                                      const records::Impostazioni& impostazioni,
                                      std::filesystem::path cartella_dati,
                                      std::vector<std::string> escludi) {
  AmbitoPiano a;
  if (!impostazioni.tutto_il_pc) {
    a.radici = records::sorgenti_in_uso(impostazioni);
  } else {
    // radici_unita, when the handle sets it, takes the place of the system's listing of drive
    // roots.
    a.radici = app.radici_unita ? app.radici_unita() : unita::list_drive_roots();
  }
  a.destinazione = records::destinazione_in_uso(impostazioni);
  a.cartella_dati = std::move(cartella_dati);
  a.escludi = std::move(escludi);
  return a;
}

PianoVagliato vaglia_piano(const PianoVelmasto& piano, const AmbitoPiano& ambito) {
  VaglioFile vaglio(ambito);
  PianoVagliato out;
  // Copies the plan with an empty move list, then keeps only the moves that pass. rifiuti stays
  // indexed like the original plan.
  out.piano = {piano.creato, piano.modello, piano.cartelle, {}, piano.da_rivedere};
  out.rifiuti.reserve(piano.spostamenti.size());
  for (const auto& s : piano.spostamenti) {
    auto rifiuto = vaglio.rifiuto(s.origine);
    out.rifiuti.push_back(rifiuto);
    if (rifiuto.empty()) out.piano.spostamenti.push_back(s);
  }
  return out;
}

std::vector<search::FileRecord> vaglia_file(std::vector<search::FileRecord> file,
                                            const AmbitoPiano& ambito) {
  VaglioFile vaglio(ambito);
  std::erase_if(file, [&](const search::FileRecord& f) { return !vaglio.rifiuto(f.path).empty(); });
  return file;
}

std::vector<SpostamentoFallito> unisci_falliti(const PianoVelmasto& piano,
                                               const std::vector<std::string_view>& rifiuti,
                                               std::vector<SpostamentoFallito> del_motore) {
  std::vector<SpostamentoFallito> out;
  // j walks the mover's failures, which follow plan order among the accepted entries. An accepted
  // entry whose origin does not match the failure at j is one that moved, and it adds nothing.
  std::size_t j = 0;
  for (std::size_t i = 0; i < piano.spostamenti.size(); ++i) {
    const auto& origine = piano.spostamenti[i].origine;
    // rifiuti is read at i without a check, so it must hold one entry per move of piano, as
    // vaglia_piano produces.
    if (!rifiuti[i].empty()) {
      out.push_back({origine, std::string(rifiuti[i])});
    } else if (j < del_motore.size() && del_motore[j].path == origine) {
      out.push_back(std::move(del_motore[j++]));
    }
  }
  // Mover failures that matched no entry in turn are appended at the end, so none is lost.
  for (; j < del_motore.size(); ++j) out.push_back(std::move(del_motore[j]));
  return out;
}

}  // namespace velmasta::organizer
