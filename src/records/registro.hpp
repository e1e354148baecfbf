#pragma once

// The line journal of a run in progress, "<id_run>.jsonl" in the data folder: a header, then
// one line per created folder and per moved file, each written as it happens, so that a run
// cut short by a crash can still be undone after the next start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/esito.hpp"
#include "platform/file_bloccato.hpp"
#include "records/diario.hpp"

namespace velmasta::records {

struct RigaJsonl {
  struct Header {
    std::string id_run;
    std::uint64_t creato = 0;
    std::string destinazione_root;
    bool operator==(const Header&) const = default;
  };
  struct Cartella {
    std::string path;
    bool operator==(const Cartella&) const = default;
  };
  struct Movimento {
    std::string da;
    std::string a;
    bool rinominato = false;
    bool operator==(const Movimento&) const = default;
  };
  std::variant<Header, Cartella, Movimento> valore;
  bool operator==(const RigaJsonl&) const = default;
};

inline constexpr std::string_view ESTENSIONE_REGISTRO = "jsonl";
inline constexpr std::string_view ESTENSIONE_COPIA = "copia";

// "<id_run>.jsonl" in the data folder.
std::filesystem::path percorso_registro(const std::filesystem::path& cartella_dati,
                                        std::string_view id_run);
// "<id_run>.copia" in the data folder: the record of a copy in progress that earlier builds
// kept (the full path of the copy's temporary file) before the in-flight record took its place;
// recovery still removes it, its own ".tmp" and the file it names.
std::filesystem::path percorso_copia(const std::filesystem::path& cartella_dati,
                                     std::string_view id_run);

// One line without its line feed: compact JSON, "t" first.
std::string serializza_riga_jsonl(const RigaJsonl& riga);
// A line is good only when it is exactly one such object with every field of its kind.
Esito<RigaJsonl> deserializza_riga_jsonl(std::string_view riga);

// Writes one line and its line feed, in one write. When it fails, the file is cut back to
// where the line began, so it only ever holds whole lines.
Esito<void> scrivi_riga_jsonl(fs::FileBloccato& file, const RigaJsonl& riga);

// How the mover reports to the open journal of its run. The entry in memory records the event
// whatever becomes of its line; a failure means the line did not reach the file, and the mover
// must move nothing more, since the next file would leave its origin unrecorded.
class RegistroSpostamenti {
 public:
  virtual ~RegistroSpostamenti() = default;
  // A folder that has just been created; a path already reported is not written again.
  virtual Esito<void> registra_cartella_creata(const std::string& path) = 0;
  // A file that has just been moved into place.
  virtual Esito<void> registra_movimento(const MovimentoDiario& movimento) = 0;
};

// The open line journal of one run: the run's entry as it grows, and the file, locked for as
// long as this object lives.
class RegistroEsecuzione final : public RegistroSpostamenti {
 public:
  RegistroEsecuzione(VoceDiario voce, fs::FileBloccato file)
      : voce_(std::move(voce)), file_(std::move(file)) {}

  Esito<void> registra_cartella_creata(const std::string& path) override;
  Esito<void> registra_movimento(const MovimentoDiario& movimento) override;

  const VoceDiario& voce() const { return voce_; }
  // Takes the entry out; the file stays open and locked until `elimina_registro` or the end
  // of this object, so that no recovery can take up the run in between.
  VoceDiario prendi_voce() { return std::move(voce_); }
  const std::filesystem::path& percorso() const { return file_.percorso(); }

 private:
  friend void elimina_registro(RegistroEsecuzione&& registro);
  VoceDiario voce_;
  fs::FileBloccato file_;
};

// A run identifier "run-{creato}-{n}" that no run of the data folder has used: n takes the next
// values of the process's run counter until no entry of "diario.json" holds the identifier and
// no line journal, in-flight record or undo list of the data folder bears it. An earlier
// process, or a clock set back, may have used the same second. A look at one of those names
// that fails other than with "not found" (a failing disk, a name too long for the system) is
// the error, with the file system's text.
Esito<std::string> nuovo_id_run(const std::filesystem::path& cartella_dati, std::uint64_t creato,
                                fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Creates the data folder when needed, creates "<id_run>.jsonl" as a new file under its lock
// and writes the header. Nothing when the name is taken already (an existing journal is never
// emptied: the caller tries another identifier). A failed header write is an error (the file
// then holds no entry).
Esito<std::optional<RegistroEsecuzione>> apri_registro_esecuzione(
    const std::filesystem::path& cartella_dati, const std::string& id_run, std::uint64_t creato,
    const std::string& destinazione_root, fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Removes a line journal whose run has reached "diario.json" or holds nothing to keep, while
// its lock is still held (FileBloccato::elimina: emptied when it cannot be removed, so that no
// later recovery can append the run a second time).
void elimina_registro(RegistroEsecuzione&& registro);

}  // namespace velmasta::records
