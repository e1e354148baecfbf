// The mover: the checks, the folders and the final name of each planned file. Both the
// origin's folders and the target's are walked down from their roots at the moment the file
// moves, one open folder at a time, so that a folder that another program has swapped for a
// link since the plan was checked is never passed through.

#include <algorithm>
#include <optional>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "organizer/cartelle_aperte.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/esecuzione.hpp"
#include "organizer/pezzi_percorso.hpp"
#include "organizer/spostamento_file.hpp"
#include "organizer/vaglio_piano.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/destinazione.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* NON_E_UN_FILE = "non è un file";

// An origin as the walk found it: the open folder that holds it (open until the next file), and
// what it is.
struct Origine {
  int cartella;
  fs::Metadati m;
  std::string radice;  // the source it was walked down from
};

struct Bersaglio {
  std::vector<std::string> cartelle;  // plain names below the root
  std::string nome;                   // the file's name
  Origine origine;
};

class Motore {
 public:
  Motore(std::string_view radice, const std::vector<std::string>& sorgenti,
         const std::string& id_run, records::RegistroSpostamenti& registro,
         records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops)
      : radice_(radice),
        sorgenti_(sorgenti),
        registro_(registro),
        volo_(in_volo, records::Verso::Esecuzione, id_run),
        ops_(ops) {}

  EsitoEsecuzione esegui(const PianoVelmasto& piano, const std::string& id_run) {
    EsitoEsecuzione esito{0, {}, id_run};
    for (const auto& s : piano.spostamenti) {
      // After a record that did not reach the disk, the next move would be unrecorded.
      if (auto g = guasto()) {
        esito.falliti.push_back({s.origine, *g});
        continue;
      }
      auto m = sposta(s, piano.cartelle);
      if (!m) {
        auto g = guasto();
        esito.falliti.push_back({s.origine, g ? *g : m.error()});
        continue;
      }
      if (++esito.spostati == 1) segna_spostamento();
      if (auto r = registro_.registra_movimento(*m); !r) fermati(r.error());
    }
    return esito;
  }

 private:
  std::optional<std::string> guasto() const { return guasto_ ? guasto_ : volo_.guasto(); }
  void fermati(const std::string& testo) {
    if (!guasto_) guasto_ = testo;
  }

  Esito<records::MovimentoDiario> sposta(const Spostamento& s,
                                         const std::vector<std::string>& struttura) {
    auto bersaglio = verifica(s, struttura);
    if (!bersaglio) return errore(bersaglio.error());
    auto cartella = prepara(*bersaglio);
    if (!cartella) return errore(cartella.error());
    return colloca(s, *bersaglio, *cartella);
  }

  // Steps 1 to 8: the refusals, in their order, before anything on disk changes.
  Esito<Bersaglio> verifica(const Spostamento& s, const std::vector<std::string>& struttura) {
    if (std::find(struttura.begin(), struttura.end(), s.destinazione) == struttura.end()) {
      return errore("destinazione non nella struttura");
    }
    if (records::is_cartella_di_sistema(s.origine)) return errore("in zona protetta");
    if (unicode::ha_carattere_di_controllo(s.origine)) return errore(NON_E_UN_FILE);
    auto trovata = raggiungi_origine(s.origine);
    if (!trovata) return errore(trovata.error());
    // The origin is a name on disk; the destination is the model's text.
    auto origine = percorsi::componenti(s.origine, percorsi::Regole::Disco);
    if (origine.empty() || origine.back().tipo != percorsi::TipoComponente::Nome) {
      return errore("nome file illeggibile");
    }
    auto cartelle = cartelle_della_destinazione(s.destinazione);
    if (!cartelle) return errore(cartelle.error());
    Bersaglio b{std::move(*cartelle), origine.back().testo, std::move(*trovata)};
    // Refused before any folder is made: a chain past the limit could never be removed again.
    if (!entro_i_limiti(radice_, b.cartelle, b.nome)) {
      return errore(DESTINAZIONE_NON_SICURA);
    }
    return b;
  }

  // The origin reached from the source that holds it: only the file itself, a regular one,
  // and no link on the way down (FUORI_AMBITO).
  Esito<Origine> raggiungi_origine(const std::string& origine) {
    auto pezzi = pezzi_assoluti(origine);
    if (!pezzi || pezzi->empty()) return errore(FUORI_AMBITO);
    auto i = radice_che_contiene(sorgenti_, *pezzi);
    if (!i) return errore(FUORI_AMBITO);
    // The folders kept open are those of the source being walked, which the plan's scan order
    // keeps together.
    auto catena = lati_.cartella_di(ops_, LatiMossa::Partenza, sorgenti_[*i], false, *pezzi, false);
    if (catena.catena == fs::Catena::Collegamento) return errore(FUORI_AMBITO);
    if (catena.catena != fs::Catena::Pronta) return errore(NON_E_UN_FILE);
    // The origin itself, not what a link points at: undo can only move back a file.
    auto m = ops_.stato(fs::Luogo(catena.cartella, std::string(pezzi->back())), false);
    if (!m || m->tipo != fs::TipoVoce::File) return errore(NON_E_UN_FILE);
    return Origine{catena.cartella, *m, sorgenti_[*i]};
  }

  // A folder this run made; false once its line could not be written.
  bool segnala(const stdfs::path& p) {
    auto r = registro_.registra_cartella_creata(fs::testo_percorso(p));
    if (!r) fermati(r.error());
    return r.has_value();
  }

  // Step 9: the missing folders, the root too, each reported once made. A link on the way is
  // refused: it could send the file anywhere. A folder that cannot be made fails the move with
  // the file system's text, as the move itself would.
  Esito<fs::EsitoCatena> prepara(const Bersaglio& b) {
    auto catena = lati_.cartella(ops_, LatiMossa::Arrivo, radice_, true, b.cartelle, true,
                                 [this](const stdfs::path& p) { return segnala(p); });
    switch (catena.catena) {
      case fs::Catena::Pronta:
        catena.volume = lati_.volume(ops_, LatiMossa::Arrivo, catena);
        return catena;
      case fs::Catena::Collegamento:
        return errore(DESTINAZIONE_NON_SICURA);
      case fs::Catena::Fermata:
        return errore(*guasto_);
      case fs::Catena::Assente:
      case fs::Catena::Interrotta:
        break;
    }
    return errore(fs::errore_os(catena.errore));
  }

  // Steps 10 and 11: the first free name, plain then numbered. The move itself is the probe:
  // it never replaces, and a name that turns out to be taken sends it on to the next number.
  Esito<records::MovimentoDiario> colloca(const Spostamento& s, const Bersaglio& b,
                                          const fs::EsitoCatena& cartella) {
    stdfs::path percorso = radice_;
    for (const auto& nome : b.cartelle) percorso /= nome;
    for (std::uint64_t tentativo = 0; tentativo <= fs::NUMERI_MASSIMI; ++tentativo) {
      stdfs::path finale =
          percorso / (tentativo == 0 ? b.nome : fs::nome_numerato(b.nome, tentativo + 1));
      Mossa m{s.origine,         b.origine.m,      finale,  tentativo > 0,  b.origine.cartella,
              cartella.cartella, b.origine.radice, radice_, cartella.volume};
      auto r = sposta_file(m, volo_, ops_);
      if (!r) return errore(r.error());
      if (*r == fs::Posto::Fatto) {
        return records::MovimentoDiario{s.origine, fs::testo_percorso(finale), tentativo > 0};
      }
    }
    return errore("troppi file con lo stesso nome");
  }

  std::string radice_;
  const std::vector<std::string>& sorgenti_;
  LatiMossa lati_;
  records::RegistroSpostamenti& registro_;
  VoloInCorso volo_;
  fs::OperazioniFile& ops_;
  std::optional<std::string> guasto_;  // the first journal line that could not be written
};

}  // namespace

EsitoEsecuzione esegui_spostamenti(const PianoVelmasto& piano, std::string_view radice,
                                   const std::vector<std::string>& sorgenti,
                                   const std::string& id_run,
                                   records::RegistroSpostamenti& registro,
                                   records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops) {
  Motore motore(radice, sorgenti, id_run, registro, in_volo, ops);
  return motore.esegui(piano, id_run);
}

}  // namespace velmasta::organizer
