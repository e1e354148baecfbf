#pragma once

// Hears what a move writes to its in-flight record, and can refuse it.

#include <optional>
#include <string>
#include <vector>

#include "records/in_volo.hpp"

namespace velmasta::prova {

struct InVoloProva final : records::AnnotazioniInVolo {
  std::vector<records::FileInVolo> righe;
  std::optional<std::string> rifiuta;  // the error of every write, when set
  Esito<void> annota(const records::FileInVolo& f) override {
    if (rifiuta) return errore(*rifiuta);
    righe.push_back(f);
    return {};
  }
};

}  // namespace velmasta::prova
