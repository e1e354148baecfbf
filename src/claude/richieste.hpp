#pragma once

// The three model requests: their messages, tool schemas and the reading of their answers.
// ClienteClaude's operations put these together; they are here on their own so that each
// piece can be checked without a server.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "claude/assistente.hpp"
#include "claude/cliente.hpp"

namespace velmasta::claude {

// "ext:count" of the first 20 pairs, joined with ", ".
std::string formatta_conteggi_estensioni(
    const std::vector<std::pair<std::string, std::uint64_t>>& estensioni);

// One line per file, joined with "\n"; the values go in unescaped.
std::string formatta_righe_file(const std::vector<search::FileRecord>& file);

std::string messaggio_struttura(const records::ProfiloUtente& profilo,
                                const RiassuntoFile& riassunto);
std::string messaggio_assegnazione(const records::ProfiloUtente& profilo,
                                   const std::vector<std::string>& cartelle,
                                   const std::vector<search::FileRecord>& file);
// 1 + 2n blocks: the instructions, then for each file its header and its preview.
std::vector<BloccoContenuto> blocchi_contenuto(const records::ProfiloUtente& profilo,
                                               const std::vector<std::string>& cartelle,
                                               const std::vector<FileConAnteprima>& file);

// Model, system prompt, tool and token limit of each request; the schema is built afresh.
Strumento strumento_progetta_struttura();
Strumento strumento_assegna_file();
Strumento strumento_assegna_contenuto();

// Answers of the wrong shape never fail: a missing list is empty, unusable elements are
// dropped one by one.
std::vector<std::string> raccogli_percorsi_struttura(const json::Valore& input);
std::optional<std::string> estrai_percorsi_cartelle(const json::Valore& elemento);

std::vector<EsitoAssegnazione> raccogli_assegnazioni_nome(const json::Valore& input);
std::optional<EsitoAssegnazione> valuta_assegnazione_file(const json::Valore& elemento);

std::vector<AssegnazioneContenuto> raccogli_assegnazioni_contenuto(const json::Valore& input);
std::optional<AssegnazioneContenuto> estrai_assegnazioni_contenuto(const json::Valore& elemento);

}  // namespace velmasta::claude
