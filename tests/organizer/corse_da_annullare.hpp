#pragma once

// Runs made for the undo tests: a settings file naming the sources, files written there, and
// runs named "run-{n}-0" for the n-th one, moving them under the destination root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "organizer/esecuzione.hpp"
#include "platform/flag.hpp"
#include "records/impostazioni.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::prova {

struct CorseDaAnnullare {
  CartellaProva t;
  std::filesystem::path dati = t / "dati";
  std::filesystem::path radice = t / "Ordinati";
  int corse = 0;

  // Undo walks the old places down from the sources of the settings.
  CorseDaAnnullare() {
    EXPECT_TRUE(records::scrivi_impostazioni(dati, {{sorgenti()}, false, radice.string()}));
  }
  std::string sorgenti() const { return (t / "sorgenti").string(); }

  std::string file(const std::string& relativo, std::string_view byte) {
    return t.scrivi("sorgenti/" + relativo, byte).string();
  }
  // One run moving each origin into its folder.
  organizer::EsitoEsecuzione corsa(
      const std::vector<std::pair<std::string, std::string>>& spostamenti) {
    organizer::PianoVelmasto piano;
    for (const auto& [origine, cartella] : spostamenti) {
      piano.cartelle.push_back(cartella);
      piano.spostamenti.push_back({origine, cartella, ""});
    }
    CONTATORE_RUN.store(0);
    auto esito = organizer::esegui_e_registra(dati, piano, radice.string(), {sorgenti()}, ++corse);
    EXPECT_TRUE(esito) << esito.error();
    return *esito;
  }
};

}  // namespace velmasta::prova
