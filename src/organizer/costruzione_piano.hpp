#pragma once

// Plan building: the language model designs a folder structure for the user and places each
// scanned file on it, first by name, then by content for the files whose name is not enough.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/esito.hpp"
#include "claude/assistente.hpp"
#include "organizer/piano.hpp"
#include "records/profilo.hpp"
#include "search/file_record.hpp"

namespace velmasta::organizer {

inline constexpr std::size_t FILE_PER_RICHIESTA_NOMI = 60;
inline constexpr std::size_t FILE_PER_RICHIESTA_CONTENUTO = 8;
inline constexpr std::size_t ESTENSIONI_NEL_RIASSUNTO = 20;
inline constexpr std::size_t CARTELLE_NEL_RIASSUNTO = 50;
inline constexpr std::size_t NOMI_NEL_RIASSUNTO = 80;
// A service that fails this many requests in a row, each after the client's own attempts, is
// plainly unreachable: plan building asks it nothing more.
inline constexpr std::size_t RICHIESTE_FALLITE_DI_FILA = 3;

// The models that every plan records, the incremental pass's included.
inline constexpr const char* MODELLO_STRUTTURA = "claude-sonnet-5";
inline constexpr const char* MODELLO_ASSEGNAZIONE = "claude-haiku-4-5";

// What the structure design sees of the files: extensions by count, the names of the folders
// holding them, a sample of names.
claude::RiassuntoFile riassumi_file(const std::vector<search::FileRecord>& file);

// Each file of the chunk with its content preview, made one after the other.
std::vector<claude::FileConAnteprima> prepara_anteprime(std::span<const search::FileRecord> file);

// First run: asks for a structure (an empty one when the request fails), then composes the
// plan on it; the design request counts among the failures in a row. Fails with the last
// request's error only when not one request was answered.
Esito<PianoVelmasto> costruisci_piano(claude::Assistente& assistente,
                                      const records::ProfiloUtente& profilo,
                                      const std::vector<search::FileRecord>& file,
                                      std::uint64_t creato);

// Places the files on the given structure: by name in chunks of 60, then by content in chunks
// of 8; the content phase may add folders. Folders that the mover would refuse as unsafe are
// left out of the structure, and a new one of them places nothing. Files no answer places get
// no move, and so do all the files left once RICHIESTE_FALLITE_DI_FILA requests in a row have
// failed. Fails with the last request's error only when requests were made and not one was
// answered.
Esito<PianoVelmasto> componi_piano(claude::Assistente& assistente,
                                   const records::ProfiloUtente& profilo,
                                   const std::vector<search::FileRecord>& file,
                                   const std::vector<std::string>& cartelle, std::uint64_t creato);

}  // namespace velmasta::organizer
