#pragma once

// "ripristinati.json" in the data folder: the files that an undo put back, with the size and
// time they had then. While a file keeps both, the incremental pass leaves it where the user
// wanted it, so that the next pass does not take back what the undo gave back.
//
// While an undo runs, "<id_run>.rimessi" beside its in-flight record lists each file it has put
// back, one line each, as soon as the file is back; an undo cut short is remembered from it at
// the next start.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"
#include "platform/file_bloccato.hpp"
#include "platform/operazioni_file.hpp"

namespace velmasta::records {

struct FileRipristinato {
  std::string path;
  std::uint64_t size = 0;
  std::optional<std::uint64_t> modified;  // Unix seconds; absent before 1970
  bool operator==(const FileRipristinato&) const = default;
};

inline constexpr const char* FILE_RIPRISTINATI = "ripristinati.json";
inline constexpr std::string_view ESTENSIONE_RIMESSI = "rimessi";

// `modified` is written as null when absent.
json::Valore ripristinato_in_json(const FileRipristinato& f);
Esito<FileRipristinato> ripristinato_da_json(const json::Valore& v);

// An empty list when the file is missing; a damaged file, or one that cannot be looked at or
// read, is an error.
Esito<std::vector<FileRipristinato>> leggi_ripristinati(
    const std::filesystem::path& cartella_dati,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());
Esito<void> scrivi_ripristinati(const std::filesystem::path& cartella_dati,
                                const std::vector<FileRipristinato>& voci,
                                fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// The entries of the store as far as it can be trusted: none when it is missing or damaged; a
// store that cannot be looked at or read now is the error.
Esito<std::vector<FileRipristinato>> ripristinati_leggibili(
    const std::filesystem::path& cartella_dati,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// The old entries in their order, less those whose path comes again in `nuovi`, then `nuovi`.
std::vector<FileRipristinato> unisci_ripristinati(const std::vector<FileRipristinato>& vecchi,
                                                  const std::vector<FileRipristinato>& nuovi);

// True when the list names `path` already.
bool nomina(const std::vector<FileRipristinato>& voci, std::string_view path);

// The entry of `path` with this size and modification time (none before 1970).
FileRipristinato ripristinato(const std::string& path, std::uint64_t size, std::int64_t modifica_s);

// The entry of a regular file as it is now; none for anything else, a missing path or a look
// that fails.
std::optional<FileRipristinato> rileva_ripristinato(
    const std::string& path, fs::OperazioniFile& ops = fs::operazioni_di_sistema());
// The same for the file at `dove`, entered under `path`.
std::optional<FileRipristinato> rileva_ripristinato(const fs::Luogo& dove, const std::string& path,
                                                    fs::OperazioniFile& ops);

// Adds the files an undo has just put back. The store is the program's own memory: when it is
// damaged it is replaced, so that at least these files are remembered; when it cannot be read
// now, nothing is written and the error is the file system's.
Esito<void> ricorda_ripristinati(const std::filesystem::path& cartella_dati,
                                 const std::vector<FileRipristinato>& nuovi,
                                 fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// "<id_run>.rimessi" in the data folder.
std::filesystem::path percorso_rimessi(const std::filesystem::path& cartella_dati,
                                       std::string_view id_run);

// The entries of a list's whole lines, in order; a line that does not read is skipped.
std::vector<FileRipristinato> leggi_rimessi(std::string_view byte);

// What the undos of the data folder have put back and no start has folded into
// "ripristinati.json" yet: the entries of every list an undo left, and the target of the last
// whole line of every undo's in-flight record, with the size and time it names (read, never
// settled). A listing or a read that fails is the error, with the file system's text; a line
// that does not read names nothing.
Esito<std::vector<FileRipristinato>> rimessi_lasciati(
    const std::filesystem::path& cartella_dati,
    fs::OperazioniFile& ops = fs::operazioni_di_sistema());

// Where undo reports each file it has just put back. A failure means that the line did not
// reach the list: the undo must move nothing more.
class AnnotazioniRimessi {
 public:
  virtual ~AnnotazioniRimessi() = default;
  virtual Esito<void> rimesso(const FileRipristinato& f) = 0;
};

// The open list of one undo, locked for as long as this object lives. The entries in memory
// are complete, also those whose line could not be written.
class RegistroRimessi final : public AnnotazioniRimessi {
 public:
  // Creates the list, or takes up one that an earlier undo of the same run left unremembered.
  static Esito<RegistroRimessi> apri(const std::filesystem::path& cartella_dati,
                                     std::string_view id_run,
                                     fs::OperazioniFile& ops = fs::operazioni_di_sistema());

  Esito<void> rimesso(const FileRipristinato& f) override;
  const std::vector<FileRipristinato>& voci() const { return voci_; }

  // The files are remembered: the list goes.
  void elimina() &&;

 private:
  RegistroRimessi(fs::FileBloccato file, std::vector<FileRipristinato> voci)
      : file_(std::move(file)), voci_(std::move(voci)) {}
  fs::FileBloccato file_;
  std::vector<FileRipristinato> voci_;
};

}  // namespace velmasta::records
