#pragma once

// What a run or an undo cut short in its first move leaves in the data folder, and what the
// recovery tests ask of the stores once a start has settled it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "records/diario.hpp"
#include "records/in_volo.hpp"
#include "records/registro.hpp"
#include "records/ripristinati.hpp"
#include "support/cartella_prova.hpp"

namespace velmasta::prova {

// The run's move that the in-flight record `f` is making, or taking back.
inline records::MovimentoDiario mossa_della_corsa(const records::FileInVolo& f) {
  return f.verso == records::Verso::Esecuzione
             ? records::MovimentoDiario{f.origine, f.bersaglio, f.rinominato}
             : records::MovimentoDiario{f.bersaglio, f.origine, f.rinominato};
}

// The in-flight record `f` of run `id`, with the run's line journal holding its header only
// (the move was its first), or the undo's empty list and the run's entry in the journal.
inline void lascia_registri(const CartellaProva& t, const std::filesystem::path& dati,
                            const std::string& id, const std::string& radice,
                            const records::FileInVolo& f) {
  namespace r = records;
  t.scrivi("dati/" + id + ".volo", r::serializza_in_volo(f) + "\n");
  if (f.verso == r::Verso::Esecuzione) {
    t.scrivi("dati/" + id + ".jsonl",
             r::serializza_riga_jsonl({r::RigaJsonl::Header{id, 9, radice}}) + "\n");
  } else {
    t.scrivi("dati/" + id + ".rimessi", "");
    EXPECT_TRUE(r::aggiungi_voce_diario(dati, {id, 9, radice, {mossa_della_corsa(f)}, {}}));
  }
}

// A copy that keeps the original's modification time, as the verified copy does.
inline void copia_in(const std::filesystem::path& da, const std::filesystem::path& a) {
  std::filesystem::copy_file(da, a);
  std::filesystem::last_write_time(a, std::filesystem::last_write_time(da));
}

inline std::vector<records::VoceDiario> diario(const std::filesystem::path& dati) {
  auto d = records::leggi_diario(dati);
  EXPECT_TRUE(d) << d.error();
  return d ? *d : std::vector<records::VoceDiario>{};
}

inline bool nel_diario(const std::filesystem::path& dati, const records::MovimentoDiario& m) {
  for (const auto& v : diario(dati)) {
    for (const auto& x : v.spostamenti) {
      if (x == m) return true;
    }
  }
  return false;
}

inline bool ricordato(const std::filesystem::path& dati, const std::string& p) {
  auto r = records::leggi_ripristinati(dati);
  return r && records::nomina(*r, p);
}

// A line journal, an in-flight record or an undo's list is left.
inline bool registro_rimasto(const std::filesystem::path& dati) {
  for (const auto& e : std::filesystem::directory_iterator(dati)) {
    const auto est = e.path().extension();
    if (est == ".volo" || est == ".jsonl" || est == ".rimessi") return true;
  }
  return false;
}

}  // namespace velmasta::prova
