#pragma once

// The organiser's questions to the language model. Plan building and the incremental pass hold
// the model client only through this interface, so tests can answer in its place.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/esito.hpp"
#include "contenuto/anteprima.hpp"
#include "records/profilo.hpp"
#include "search/file_record.hpp"

namespace velmasta::claude {

// What the structure design sees of the scanned files.
struct RiassuntoFile {
  // (extension, number of files), in the caller's order; only the first 20 are sent.
  std::vector<std::pair<std::string, std::uint64_t>> estensioni;
  std::vector<std::string> cartelle;
  std::vector<std::string> nomi;
  std::uint64_t totale = 0;
  bool operator==(const RiassuntoFile&) const = default;
};

// The file goes to `destinazione`, exactly as the model wrote it.
struct Assegnato {
  std::string path;
  std::string destinazione;
  std::string motivo;
  bool operator==(const Assegnato&) const = default;
};

// The name was not enough: the model wants to see the content.
struct DaLeggere {
  std::string path;
  bool operator==(const DaLeggere&) const = default;
};

using EsitoAssegnazione = std::variant<Assegnato, DaLeggere>;

struct AssegnazioneContenuto {
  std::string path;
  std::string destinazione;
  std::string motivo;
  bool operator==(const AssegnazioneContenuto&) const = default;
};

// A file with the preview of its content (none when it has no preview).
struct FileConAnteprima {
  search::FileRecord file;
  std::optional<contenuto::Anteprima> anteprima;
};

class Assistente {
 public:
  virtual ~Assistente() = default;

  // The folder paths proposed for this user, relative to the destination, in the answer's
  // order.
  virtual Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente& profilo,
                                                             const RiassuntoFile& riassunto) = 0;

  // One request placing the files by name on the given folders.
  virtual Esito<std::vector<EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<search::FileRecord>& file) = 0;

  // One request placing the files by their content; the model may propose new folders.
  virtual Esito<std::vector<AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<FileConAnteprima>& file) = 0;
};

}  // namespace velmasta::claude
