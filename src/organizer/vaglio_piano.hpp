#pragma once

// The one gate for every file the program reads or moves: the origins of a plan that comes back
// from the page, the records of "index.json" before plan building shows any of them to the
// model, and the files the incremental pass found before they are planned. A file passes only
// where an organising scan of the configured scope could have listed it.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "organizer/esecuzione.hpp"
#include "organizer/piano.hpp"
#include "platform/applicazione.hpp"
#include "records/impostazioni.hpp"
#include "search/file_record.hpp"

namespace velmasta::organizer {

inline constexpr const char* FUORI_AMBITO = "file fuori dalle cartelle da organizzare";
inline constexpr const char* IN_ZONA_PROTETTA = "in zona protetta";

struct AmbitoPiano {
  std::vector<std::string> radici;  // the sources in use, or the drive roots
  std::string destinazione;         // in use (records::destinazione_in_uso)
  std::filesystem::path cartella_dati;
  std::vector<std::string> escludi;  // the profile's exclusions
};

// The scope of the stored settings; for the whole computer, the handle's drive roots.
AmbitoPiano ambito_delle_impostazioni(const Applicazione& app,
                                      const records::Impostazioni& impostazioni,
                                      std::filesystem::path cartella_dati,
                                      std::vector<std::string> escludi);

// Empty when the file may be read or moved, else the refusal. It must not hold a control
// character and must be an absolute path without "." or ".." pieces (else FUORI_AMBITO); it
// must lie within the system's limits on a whole path and on one name (else the file system's
// text for a name too long); it must not be a protected or hidden place
// (is_cartella_di_sistema: IN_ZONA_PROTETTA); and,
// else FUORI_AMBITO, it must not be a link itself, must lie below one of the roots with no
// link among the folders between the root and the file (pieces between "/" compared exactly;
// /tmp below "/" is passed over), must not lie in the destination or the data folder by their
// texts or by what they are on disk, and must not be excluded by the fixed names or the
// profile (search::EsclusioniProfilo).
class VaglioFile {
 public:
  explicit VaglioFile(const AmbitoPiano& ambito);
  ~VaglioFile();
  VaglioFile(const VaglioFile&) = delete;
  VaglioFile& operator=(const VaglioFile&) = delete;

  std::string_view rifiuto(const std::string& origine);

 private:
  struct Stato;
  std::unique_ptr<Stato> s_;
};

struct PianoVagliato {
  PianoVelmasto piano;                    // the entries the mover may see, in plan order
  std::vector<std::string_view> rifiuti;  // one per entry of the original plan
};

PianoVagliato vaglia_piano(const PianoVelmasto& piano, const AmbitoPiano& ambito);

// The records that pass, in their order; the others are simply left out.
std::vector<search::FileRecord> vaglia_file(std::vector<search::FileRecord> file,
                                            const AmbitoPiano& ambito);

// The failures in plan order: each refused entry with its refusal, the mover's own in between.
std::vector<SpostamentoFallito> unisci_falliti(const PianoVelmasto& piano,
                                               const std::vector<std::string_view>& rifiuti,
                                               std::vector<SpostamentoFallito> del_motore);

}  // namespace velmasta::organizer
