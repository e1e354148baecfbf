#pragma once

// The three long commands: each call runs on a thread of its own and answers when its body
// has ended.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "lib/comandi.hpp"
#include "records/profilo.hpp"
#include "search/indice_compatto.hpp"

namespace velmasta::lib {

// The plan over the files of "index.json" that the profile does not exclude; stores nothing.
// A model that answered none of the plan's requests is the last request's error.
Risposta corpo_build_plan(const Applicazione& app, const records::ProfiloUtente& profilo);
// One incremental pass; its summary is shown before the answer.
Risposta corpo_esegui_incrementale(const Applicazione& app);
// The rebuild of the search index, refused at once while another one runs. Otherwise a thread
// of its own rebuilds, swaps the new index in, and only then releases the flag and answers
// the number of records.
void avvia_aggiorna_indice_ricerca(const Applicazione& app, Rispondi rispondi);
// Rebuilds the index over the drive roots, which are asked for once the moving operations
// have been noted; the state is stored stale when files may have moved meanwhile.
Esito<search::IndiceRicerca> corpo_aggiorna_indice_ricerca(
    const std::filesystem::path& cartella_dati,
    const std::function<std::vector<std::string>()>& radici_unita);

}  // namespace velmasta::lib
