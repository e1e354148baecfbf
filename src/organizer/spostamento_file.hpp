#pragma once

// Moving one of the user's files, for the run of a plan and for undo alike, with the move
// recorded in the in-flight record before it starts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/esito.hpp"
#include "platform/marchio.hpp"
#include "platform/operazioni_file.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/in_volo.hpp"

namespace velmasta::organizer {

// One attempt to move a file. The paths are what the records write; the calls reach the file
// inside the open folders that hold `da` and `a` when the caller has them (AT_FDCWD: by path),
// so that nothing on the way to either folder is looked up again.
struct Mossa {
  std::filesystem::path da;
  fs::Metadati origine;  // what was read of `da` just before
  std::filesystem::path a;
  bool rinominato = false;
  int cartella_da = AT_FDCWD;
  int cartella_a = AT_FDCWD;
  // The roots those folders were walked down from, for the next start to walk the same way.
  std::optional<std::string> radice_da = std::nullopt;
  std::optional<std::string> radice_a = std::nullopt;
  // The device of `a`'s folder, where the walk learnt it (`da`'s is `origine.volume`).
  std::optional<std::uint64_t> volume_a = std::nullopt;

  fs::Luogo luogo_da() const;
  fs::Luogo luogo_a() const;
};

// The one move under way, kept in the in-flight record of its run or undo: written before the
// move starts (the origin with its size, time and identity, the exact target, the name a copy
// would take) and again once a copy's temporary file exists, so that the next start can settle
// a move that a crash cut short. The first write that fails is kept, and so is the text of a
// copy's file that could not be removed again (the record is then kept past its run or undo):
// the run or undo then starts no further move, so that the record's last line still names it.
class VoloInCorso final : public fs::TracciaCopia {
 public:
  // `id_run`: the run whose files move, which names the temporary files.
  VoloInCorso(records::AnnotazioniInVolo& registro, records::Verso verso, std::string id_run)
      : registro_(registro), verso_(verso), id_run_(std::move(id_run)) {}

  // Also names the file systems of both folders, for the next start to know the disks and the
  // files on them again.
  Esito<void> parti(const Mossa& m, fs::OperazioniFile& ops);
  const std::filesystem::path& provvisorio() const { return provvisorio_; }
  // The text of the first write that failed, or of the first copy left on disk.
  const std::optional<std::string>& guasto() const { return guasto_; }

  Esito<void> altro_provvisorio(const std::filesystem::path& provvisorio) override;
  Esito<void> provvisorio_pronto(const fs::Metadati& copia) override;
  void copia_rimasta(const std::string& testo) override;

 private:
  Esito<void> annota();
  records::AnnotazioniInVolo& registro_;
  records::Verso verso_;
  std::string id_run_;
  records::FileInVolo corrente_;
  fs::MarchiVolumi marchi_;
  std::filesystem::path provvisorio_;
  std::optional<std::string> guasto_;
};

// Moves the file from `m.da` to `m.a`, whose folders the caller has made. Nothing is ever
// replaced: when something is at the target by the time of the move, the answer is Occupato
// and the file stays. Across volumes the file is copied, verified and only then removed, and a
// complete copy whose original can no longer be found is the file (Fatto). The attempt is
// recorded first; when that fails, the file stays where it is. A copy left on disk fails the
// move with `volo.guasto()` even where the target turned out taken, so that no other name is
// tried. Errors: the file system's text, "copia fallita: {}", "copia incompleta", "originale
// non rimosso: {}".
Esito<fs::Posto> sposta_file(const Mossa& m, VoloInCorso& volo, fs::OperazioniFile& ops);

}  // namespace velmasta::organizer
