/*
 * Holds the settle logic of the watch. registra_evento puts a newly created file into the pending
 * table with its signature. controlla_in_sospeso re-reads every pending signature on each tick and
 * decides whether a pass is due. ignora_percorsi_fino_a fills the ignore table that
 * registra_evento checks. The caller must hold stato.mutex for the first two; the third takes the
 * lock itself.
 */
#include "sorveglianza/assestamento.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "base/percorsi.hpp"
#include "platform/file.hpp"
#include "records/destinazione.hpp"

namespace velmasta::sorveglianza {

namespace stdfs = std::filesystem;

namespace {

// The later minus the earlier, never negative.
Durata trascorso(Istante da, Istante a) { return a > da ? a - da : Durata::zero(); }

}  // namespace

// Compares component lists, not raw text, so the root's components must be a prefix of the path's:
// a root of three components matches any path whose first three components are equal, the root
// itself included.
bool is_sotto_cartella(const stdfs::path& percorso, const stdfs::path& radice) {
  // Names on disk: on Linux a backslash belongs to the name.
  auto p = percorsi::filtra_per_appartenenza(fs::testo_percorso(percorso), percorsi::Regole::Disco);
  auto r = percorsi::filtra_per_appartenenza(fs::testo_percorso(radice), percorsi::Regole::Disco);
  return p.size() >= r.size() && std::equal(r.begin(), r.end(), p.begin());
}

std::optional<FirmaFile> leggi_firma_file(const stdfs::path& percorso) {
  struct stat st {};
  // A failed lstat gives nothing, and so does anything that is not a regular file; a link is not
  // followed, so a link to a file also gives nothing.
  if (::lstat(percorso.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // The modification time keeps its nanoseconds, so two writes within the same second still change
  // the signature.
  auto dal_1970 =
      std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  FirmaFile f;
  f.dimensione = static_cast<std::uint64_t>(st.st_size);
  f.modificato =
      std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(dal_1970));
  return f;
}

void registra_evento(StatoOsservatore& stato, const stdfs::path& percorso, Istante istante,
                     TipoEvento tipo, const LettoreFirma& lettore_firma) {
  if (tipo != TipoEvento::Creato) return;
  // Files landing at or under the destination never enter the pending table.
  if (is_sotto_cartella(percorso, stato.destinazione)) return;
  if (records::is_cartella_di_sistema(fs::testo_percorso(percorso))) return;
  if (is_file_temporaneo(percorso)) return;
  // Only an event strictly before the deadline is dropped: with a deadline of t+30 s, an event at
  // t+29 s is ignored, while one at t+30 s registers.
  if (auto it = stato.ignorati.find(percorso); it != stato.ignorati.end() && istante < it->second) {
    return;
  }
  // A file already gone, or no longer a regular file, is not registered.
  auto firma = lettore_firma(percorso);
  if (!firma) return;
  // A path that is created again restarts its entry, with the fresh signature and the time of this
  // event.
  stato.in_sospeso.insert_or_assign(percorso, VoceInSospeso{*firma, istante, false});
  // Each registration restarts the quiet wait that controlla_in_sospeso checks.
  stato.ultimo_evento = istante;
}

EsitoControllo controlla_in_sospeso(StatoOsservatore& stato, Istante adesso,
                                    const LettoreFirma& lettore_firma) {
  organizer::scarta_eventi_vecchi(stato.ignorati, adesso);
  bool stabile = false;
  for (auto it = stato.in_sospeso.begin(); it != stato.in_sospeso.end();) {
    auto firma = lettore_firma(it->first);
    if (!firma) {
      // A pending file that vanished or stopped being regular leaves the table without blocking a
      // pass.
      it = stato.in_sospeso.erase(it);
      continue;
    }
    VoceInSospeso& v = it->second;
    if (*firma == v.firma) {
      if (trascorso(v.stabile_da, adesso) >= stato.attesa_stabile) stabile = true;
    } else {
      // A changed signature restarts that entry's stability window from now.
      v = {*firma, adesso, true};
    }
    ++it;
  }
  if (!stabile) return stato.in_sospeso.empty() ? EsitoControllo::Niente : EsitoControllo::InAttesa;
  // The stability test alone is not enough. With an attesa_quiete of 3 s, a settled file still
  // waits if another file was registered 1 s ago.
  if (stato.ultimo_evento && trascorso(*stato.ultimo_evento, adesso) < stato.attesa_quiete) {
    return EsitoControllo::InAttesa;
  }
  organizer::scarta_voci_scadute(stato.in_sospeso, adesso, stato.attesa_stabile);
  stato.ultimo_evento.reset();
  return EsitoControllo::GiroDovuto;
}

void ignora_percorsi_fino_a(StatoOsservatore& stato, const std::vector<stdfs::path>& percorsi,
                            Istante scadenza) {
  std::lock_guard blocco(stato.mutex);
  for (const auto& p : percorsi) stato.ignorati.insert_or_assign(p, scadenza);
}

}  // namespace velmasta::sorveglianza
