#include "organizer/costruzione_piano.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>

#include "contenuto/anteprima.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/chiave_cartella.hpp"

namespace velmasta::organizer {

namespace {

using search::FileRecord;
using Blocco = std::span<const FileRecord>;

std::vector<std::pair<std::string, std::uint64_t>> elenca_conteggi_estensioni(
    const std::map<std::string_view, std::uint64_t>& conteggi) {
  return {conteggi.begin(), conteggi.end()};
}

std::vector<std::string> campiona_nomi_file(const std::vector<FileRecord>& file,
                                            std::size_t limite) {
  std::vector<std::string> nomi;
  for (std::size_t i = 0; i < file.size() && i < limite; ++i) nomi.push_back(file[i].name);
  return nomi;
}

std::vector<std::string> elenca_cartelle_presenti(const std::set<std::string_view>& cartelle,
                                                  std::size_t limite) {
  std::vector<std::string> out;
  for (auto it = cartelle.begin(); it != cartelle.end() && out.size() < limite; ++it) {
    out.emplace_back(*it);
  }
  return out;
}

// Passes every request on and counts the answers and the failures in a row: plan building
// gives up once the service is plainly unreachable, and a plan built without a single answer
// can be told from a plan that placed nothing.
class RichiesteContate final : public claude::Assistente {
 public:
  explicit RichiesteContate(claude::Assistente& assistente) : assistente_(assistente) {}

  // True once RICHIESTE_FALLITE_DI_FILA requests in a row have failed: nothing more is asked.
  bool arreso() const { return fallite_di_fila_ >= RICHIESTE_FALLITE_DI_FILA; }

  // The last request's error when no request was answered.
  std::optional<std::string> nessuna_risposta() const {
    if (risposte_ > 0 || !ultimo_errore_) return std::nullopt;
    return ultimo_errore_;
  }

  Esito<std::vector<std::string>> progetta_struttura(
      const records::ProfiloUtente& profilo, const claude::RiassuntoFile& riassunto) override {
    return conta(assistente_.progetta_struttura(profilo, riassunto));
  }
  Esito<std::vector<claude::EsitoAssegnazione>> assegna_file(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<FileRecord>& file) override {
    return conta(assistente_.assegna_file(profilo, cartelle, file));
  }
  Esito<std::vector<claude::AssegnazioneContenuto>> assegna_contenuto(
      const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
      const std::vector<claude::FileConAnteprima>& file) override {
    return conta(assistente_.assegna_contenuto(profilo, cartelle, file));
  }

 private:
  template <class T>
  Esito<T> conta(Esito<T> esito) {
    if (esito) {
      ++risposte_;
      fallite_di_fila_ = 0;
    } else {
      ++fallite_di_fila_;
      ultimo_errore_ = esito.error();
    }
    return esito;
  }

  claude::Assistente& assistente_;
  std::size_t risposte_ = 0;
  std::size_t fallite_di_fila_ = 0;
  std::optional<std::string> ultimo_errore_;
};

// Consecutive runs of at most `dimensione` elements, until the model is given up on: the
// chunks left get neither a request nor their previews.
template <class T, class F>
void per_blocchi(const std::vector<T>& elementi, std::size_t dimensione,
                 const RichiesteContate& richieste, F fai) {
  for (std::size_t inizio = 0; inizio < elementi.size() && !richieste.arreso();
       inizio += dimensione) {
    std::size_t n = std::min(dimensione, elementi.size() - inizio);
    fai(std::span<const T>(elementi.data() + inizio, n));
  }
}

// The chunk's files by exact path, and which of them an answer has already settled: a file
// takes the first entry that settles it, so a repeated entry cannot plan it twice.
class FileDelBlocco {
 public:
  explicit FileDelBlocco(Blocco blocco) : blocco_(blocco) {
    for (const auto& f : blocco) indice_.emplace(f.path, &f);
  }

  // The chunk's file with this path, unless it is foreign or already settled.
  const FileRecord* da_sistemare(std::string_view path) const {
    auto it = indice_.find(path);
    if (it == indice_.end() || sistemati_.contains(path)) return nullptr;
    return it->second;
  }
  void sistemato(const FileRecord& f) { sistemati_.insert(f.path); }

  template <class F>
  void per_non_sistemati(F fai) const {
    for (const auto& f : blocco_) {
      if (!sistemati_.contains(f.path)) fai(f);
    }
  }

 private:
  Blocco blocco_;
  std::unordered_map<std::string_view, const FileRecord*> indice_;
  std::unordered_set<std::string_view> sistemati_;
};

// The structure as the content phase grows it, with each folder key mapped to the first folder
// listed with that key. Folders that the mover would refuse as unsafe never enter it.
class CartelleInCrescita {
 public:
  explicit CartelleInCrescita(std::vector<std::string> cartelle)
      : cartelle_(cartelle_sicure(std::move(cartelle), {})) {
    for (const auto& c : cartelle_) per_chiave_.emplace(chiave_cartella(c), c);
  }

  const std::vector<std::string>& elenco() const { return cartelle_; }
  std::vector<std::string> prendi() && { return std::move(cartelle_); }

  // The folder that receives a destination chosen by content, or none when the destination is
  // unusable (an empty key, a ".." piece that would leave the destination root, or a new
  // folder that the mover would refuse).
  std::optional<std::string> destinazione_per(std::string_view scelta) {
    std::string chiave = chiave_cartella(scelta);
    if (chiave.empty() || risale(chiave)) return std::nullopt;
    auto it = per_chiave_.find(chiave);
    if (it != per_chiave_.end()) return it->second;
    std::string nuova = nome_cartella_nuova(scelta);
    if (cartelle_sicure({nuova}, {}).empty()) return std::nullopt;
    cartelle_.push_back(nuova);
    per_chiave_.emplace(std::move(chiave), nuova);
    return nuova;
  }

 private:
  static bool risale(std::string_view chiave) {
    std::size_t inizio = 0;
    while (true) {
      std::size_t fine = chiave.find('/', inizio);
      if (chiave.substr(inizio, fine - inizio) == "..") return true;
      if (fine == std::string_view::npos) return false;
      inizio = fine + 1;
    }
  }

  std::vector<std::string> cartelle_;
  std::unordered_map<std::string, std::string> per_chiave_;
};

// Name phase: moves for the files the model placed by name; the rest are returned for the
// content phase, in the order in which they were found to need it.
std::vector<FileRecord> fase_nomi(RichiesteContate& assistente,
                                  const records::ProfiloUtente& profilo,
                                  const std::vector<FileRecord>& file,
                                  const std::vector<std::string>& cartelle,
                                  std::vector<Spostamento>& spostamenti) {
  std::vector<FileRecord> da_leggere;
  per_blocchi(file, FILE_PER_RICHIESTA_NOMI, assistente, [&](Blocco blocco) {
    auto risposta = assistente.assegna_file(profilo, cartelle,
                                            std::vector<FileRecord>(blocco.begin(), blocco.end()));
    if (!risposta) {
      da_leggere.insert(da_leggere.end(), blocco.begin(), blocco.end());
      return;
    }
    FileDelBlocco presenti(blocco);
    for (const auto& voce : *risposta) {
      const std::string& path =
          std::visit([](const auto& v) -> const std::string& { return v.path; }, voce);
      const FileRecord* f = presenti.da_sistemare(path);
      if (f == nullptr) continue;
      presenti.sistemato(*f);
      if (auto* a = std::get_if<claude::Assegnato>(&voce)) {
        spostamenti.push_back({f->path, a->destinazione, a->motivo});
      } else {
        da_leggere.push_back(*f);
      }
    }
    presenti.per_non_sistemati([&](const FileRecord& f) { da_leggere.push_back(f); });
  });
  return da_leggere;
}

// Content phase: the previews of a chunk are made just before its request, so at most one
// chunk of them is held at a time.
void fase_contenuti(RichiesteContate& assistente, const records::ProfiloUtente& profilo,
                    const std::vector<FileRecord>& da_leggere, CartelleInCrescita& cartelle,
                    std::vector<Spostamento>& spostamenti) {
  per_blocchi(da_leggere, FILE_PER_RICHIESTA_CONTENUTO, assistente, [&](Blocco blocco) {
    auto risposta =
        assistente.assegna_contenuto(profilo, cartelle.elenco(), prepara_anteprime(blocco));
    if (!risposta) return;
    FileDelBlocco presenti(blocco);
    for (const auto& voce : *risposta) {
      const FileRecord* f = presenti.da_sistemare(voce.path);
      if (f == nullptr) continue;
      auto destinazione = cartelle.destinazione_per(voce.destinazione);
      if (!destinazione) continue;
      presenti.sistemato(*f);
      spostamenti.push_back({f->path, std::move(*destinazione), voce.motivo});
    }
  });
}

// Both phases share one count, the design request's failure included when there was one. A
// model that never answered has planned nothing: that is no empty plan to show or to carry out.
Esito<PianoVelmasto> componi(RichiesteContate& assistente, const records::ProfiloUtente& profilo,
                             const std::vector<FileRecord>& file,
                             const std::vector<std::string>& cartelle, std::uint64_t creato) {
  std::vector<Spostamento> spostamenti;
  CartelleInCrescita struttura(cartelle);
  auto da_leggere = fase_nomi(assistente, profilo, file, struttura.elenco(), spostamenti);
  fase_contenuti(assistente, profilo, da_leggere, struttura, spostamenti);
  if (auto e = assistente.nessuna_risposta()) return errore(std::move(*e));
  return PianoVelmasto{creato,
                       {MODELLO_STRUTTURA, MODELLO_ASSEGNAZIONE},
                       std::move(struttura).prendi(),
                       std::move(spostamenti),
                       0};
}

}  // namespace

claude::RiassuntoFile riassumi_file(const std::vector<FileRecord>& file) {
  std::map<std::string_view, std::uint64_t> conteggi;
  std::set<std::string_view> cartelle;
  for (const auto& f : file) {
    ++conteggi[f.extension];
    auto pezzi = dividi_componenti(f.path);
    if (pezzi.size() >= 2) cartelle.insert(pezzi[pezzi.size() - 2]);
  }
  claude::RiassuntoFile r;
  r.estensioni = elenca_conteggi_estensioni(conteggi);
  std::stable_sort(r.estensioni.begin(), r.estensioni.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  r.cartelle = elenca_cartelle_presenti(cartelle, CARTELLE_NEL_RIASSUNTO);
  r.nomi = campiona_nomi_file(file, NOMI_NEL_RIASSUNTO);
  r.totale = file.size();
  return r;
}

std::vector<claude::FileConAnteprima> prepara_anteprime(std::span<const FileRecord> file) {
  std::vector<claude::FileConAnteprima> out;
  out.reserve(file.size());
  for (const auto& f : file) out.push_back({f, contenuto::estrai_anteprima(f.path, f.extension)});
  return out;
}

Esito<PianoVelmasto> costruisci_piano(claude::Assistente& assistente,
                                      const records::ProfiloUtente& profilo,
                                      const std::vector<FileRecord>& file, std::uint64_t creato) {
  RichiesteContate contate(assistente);
  auto struttura = contate.progetta_struttura(profilo, riassumi_file(file));
  // Without a design the content phase makes every folder.
  std::vector<std::string> cartelle =
      struttura ? std::move(*struttura) : std::vector<std::string>{};
  return componi(contate, profilo, file, cartelle, creato);
}

Esito<PianoVelmasto> componi_piano(claude::Assistente& assistente,
                                   const records::ProfiloUtente& profilo,
                                   const std::vector<FileRecord>& file,
                                   const std::vector<std::string>& cartelle, std::uint64_t creato) {
  RichiesteContate contate(assistente);
  return componi(contate, profilo, file, cartelle, creato);
}

}  // namespace velmasta::organizer
