#pragma once

// A scripted model for plan-building tests: each request is answered by a function the test
// gives, and every request is recorded. It never reaches the network.

#include <functional>
#include <string>
#include <vector>

#include "claude/assistente.hpp"
#include "records/profilo.hpp"
#include "search/file_record.hpp"

namespace velmasta::prova {

struct AssistenteFinto : claude::Assistente {
  using Cartelle = std::vector<std::string>;

  std::function<Esito<std::vector<std::string>>(const claude::RiassuntoFile&)> struttura =
      [](const claude::RiassuntoFile&) { return Esito<std::vector<std::string>>{}; };
  std::function<Esito<std::vector<claude::EsitoAssegnazione>>(
      const Cartelle&, const std::vector<search::FileRecord>&)>
      nomi = [](const Cartelle&, const std::vector<search::FileRecord>&) {
        return Esito<std::vector<claude::EsitoAssegnazione>>{};
      };
  std::function<Esito<std::vector<claude::AssegnazioneContenuto>>(
      const Cartelle&, const std::vector<claude::FileConAnteprima>&)>
      contenuti = [](const Cartelle&, const std::vector<claude::FileConAnteprima>&) {
        return Esito<std::vector<claude::AssegnazioneContenuto>>{};
      };

  // "S", "N" and "C" for the design, name and content requests, in the order made.
  std::vector<std::string> ordine;
  std::vector<claude::RiassuntoFile> riassunti;
  std::vector<std::vector<std::string>> path_nomi;       // paths of each name request
  std::vector<std::vector<std::string>> path_contenuti;  // paths of each content request
  std::vector<Cartelle> cartelle_nomi;
  std::vector<Cartelle> cartelle_contenuti;

  Esito<std::vector<std::string>> progetta_struttura(const records::ProfiloUtente&,
                                                     const claude::RiassuntoFile& r) override {
    ordine.push_back("S");
    riassunti.push_back(r);
    return struttura(r);
  }

  Esito<std::vector<claude::EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente&, const Cartelle& cartelle,
      const std::vector<search::FileRecord>& file) override {
    ordine.push_back("N");
    cartelle_nomi.push_back(cartelle);
    path_nomi.emplace_back();
    for (const auto& f : file) path_nomi.back().push_back(f.path);
    return nomi(cartelle, file);
  }

  Esito<std::vector<claude::AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente&, const Cartelle& cartelle,
      const std::vector<claude::FileConAnteprima>& file) override {
    ordine.push_back("C");
    cartelle_contenuti.push_back(cartelle);
    path_contenuti.emplace_back();
    for (const auto& f : file) path_contenuti.back().push_back(f.file.path);
    return contenuti(cartelle, file);
  }
};

}  // namespace velmasta::prova
