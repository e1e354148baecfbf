#pragma once

// The in-flight record of a run or an undo, "<id_run>.volo" beside the run's line journal: what
// the one move under way is about to do, written before it starts, so that the next start can
// tell from the disk whether it happened (the line journal only hears of a move once it is
// done). One line is appended per attempt and per step of a copy; the last whole line counts.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "platform/file_bloccato.hpp"

namespace velmasta::records {

inline constexpr std::string_view ESTENSIONE_IN_VOLO = "volo";

// "<id_run>.volo" in the data folder.
std::filesystem::path percorso_in_volo(const std::filesystem::path& cartella_dati,
                                       std::string_view id_run);

// "<id_run>.<n>.volo": a record that an undo put aside, because a start could not settle all
// that its last line names, under a name of its own; every later start settles it as a record
// left alone.
std::filesystem::path percorso_in_volo_da_parte(const std::filesystem::path& cartella_dati,
                                                std::string_view id_run, std::uint64_t n);
// The run of a record from its name without the extension: "<id_run>" or "<id_run>.<n>".
std::string_view id_run_del_registro(std::string_view nome);

// Which way the file goes: a run's move, or an undo's move back.
enum class Verso { Esecuzione, Annullamento };

struct IdentitaFile {
  std::uint64_t volume = 0;
  std::uint64_t inode = 0;
  // The inode's birth, in nanoseconds since 1970, where the file system keeps one: an inode
  // number given again to a new file comes with another.
  std::optional<std::int64_t> nascita = std::nullopt;
  bool operator==(const IdentitaFile&) const = default;
};

struct FileInVolo {
  Verso verso = Verso::Esecuzione;
  std::string origine;  // where the file is before the move, as the journal writes it
  // Its size and modification time; once a copy is whole, those of the version copied.
  std::uint64_t dimensione = 0;
  std::int64_t modifica_s = 0;
  std::int64_t modifica_ns = 0;
  IdentitaFile identita;  // of the origin: a hard link to it is ours
  std::string bersaglio;  // the exact target of this attempt
  bool rinominato = false;
  std::string provvisorio;            // the temporary file a copy makes beside the target
  std::optional<IdentitaFile> copia;  // that file's identity, once it exists
  // The roots the move walked down from to the origin's folder and to the target's: links at
  // and above them were followed, none below. None in the records of earlier builds.
  std::optional<std::string> radice_origine;
  std::optional<std::string> radice_bersaglio;
  // What the file systems of the origin's folder and of the target's are known by at every
  // mount (see fs::OperazioniFile::marchio): `identita` was taken on the first, `copia` on the
  // second. None where the platform gave none, and in the records of earlier builds.
  std::optional<std::string> marchio_origine = std::nullopt;
  std::optional<std::string> marchio_bersaglio = std::nullopt;
  // The device of the target's folder when the move started: on another device than the
  // origin's, only a copy can have brought the file there.
  std::optional<std::uint64_t> volume_bersaglio = std::nullopt;
  // Whether those file systems keep their inode numbers across mounts (see fs::SistemaFile);
  // false in the records of earlier builds, which say nothing of it.
  bool inode_stabili_origine = false;
  bool inode_stabili_bersaglio = false;
  // The name that a start is filling with the temporary file's bytes, on a disk that can
  // neither rename without replacing nor link: written before that file is made, so that a
  // start killed there finds the part it made.
  std::optional<std::string> ricopia = std::nullopt;
  bool operator==(const FileInVolo&) const = default;
};

// The identity of a file as a look found it.
IdentitaFile identita_di(const fs::Metadati& m);

// One line without its line feed: compact JSON.
std::string serializza_in_volo(const FileInVolo& f);
Esito<FileInVolo> deserializza_in_volo(std::string_view riga);
// The last whole line that reads (a line cut short by a crash has no line feed).
std::optional<FileInVolo> ultimo_in_volo(std::string_view byte);

// Where the mover writes before each step that a crash could leave half done.
class AnnotazioniInVolo {
 public:
  virtual ~AnnotazioniInVolo() = default;
  // A failure means that the step must not start.
  virtual Esito<void> annota(const FileInVolo& f) = 0;
  // The attempt last written left a file of ours on disk that could not be removed: the record
  // outlives its run or undo, so that the next start settles that file.
  virtual void conserva() {}
};

// The open in-flight record, locked for as long as this object lives. A plain write is enough
// against a killed process: what was written stays in the page cache.
class RegistroInVolo final : public AnnotazioniInVolo {
 public:
  // Opens the record, or makes it, under its lock. A record an earlier undo of the same run
  // left keeps what it holds until `svuota`: its last line may show a file back in place that
  // nothing else remembers.
  static Esito<RegistroInVolo> apri(const std::filesystem::path& cartella_dati,
                                    std::string_view id_run,
                                    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

  // The last whole line of what the record held when it was opened.
  const std::optional<FileInVolo>& lasciato() const { return lasciato_; }
  // Empties the record for new lines.
  Esito<void> svuota();
  // Puts the record as it is aside (see `percorso_in_volo_da_parte`), never replacing
  // anything, and goes on in a new, empty one under the run's name.
  Esito<void> metti_da_parte(fs::OperazioniFile& ops = fs::operazioni_di_sistema());

  // One write of one line; a long record is emptied first.
  Esito<void> annota(const FileInVolo& f) override;

  void conserva() override { conserva_ = true; }

  // Nothing is in flight any more: the record goes, unless it must be kept (it is then closed).
  void elimina() &&;

 private:
  RegistroInVolo(fs::FileBloccato file, std::optional<FileInVolo> lasciato)
      : file_(std::move(file)), lasciato_(std::move(lasciato)) {}
  fs::FileBloccato file_;
  std::optional<FileInVolo> lasciato_;
  bool conserva_ = false;
};

}  // namespace velmasta::records
