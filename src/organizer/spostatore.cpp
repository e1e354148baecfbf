// The mover: the checks, the folders and the final name of each planned file.

#include <algorithm>
#include <set>

#include "base/percorsi.hpp"
#include "base/unicode.hpp"
#include "organizer/cartelle_sicure.hpp"
#include "organizer/esecuzione.hpp"
#include "organizer/spostamento_file.hpp"
#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "platform/spostamento_sicuro.hpp"
#include "records/destinazione.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

namespace {

// Numbered names stop somewhere: past this many, the folder is not a place for the file.
constexpr std::uint64_t NUMERI_MASSIMI = 10'000;

struct Bersaglio {
  std::vector<std::string> cartelle;  // plain names below the root
  std::string nome;                   // the file's name
  fs::Metadati origine;               // what was read of the origin
};

// Steps 1 to 8: the refusals, in their order, before anything on disk changes.
Esito<Bersaglio> verifica(const Spostamento& s, const std::vector<std::string>& struttura,
                          const stdfs::path& radice, fs::OperazioniFile& ops) {
  if (std::find(struttura.begin(), struttura.end(), s.destinazione) == struttura.end()) {
    return errore("destinazione non nella struttura");
  }
  if (records::is_cartella_di_sistema(s.origine)) return errore("in zona protetta");
  // The origin itself, not what a link points at: undo can only move back a file.
  if (unicode::ha_carattere_di_controllo(s.origine)) return errore("non è un file");
  auto m = ops.stato(s.origine, false);
  if (!m || m->tipo != fs::TipoVoce::File) return errore("non è un file");
  // The origin is a name on disk; the destination is the model's text.
  auto origine = percorsi::componenti(s.origine, percorsi::Regole::Disco);
  if (origine.empty() || origine.back().tipo != percorsi::TipoComponente::Nome) {
    return errore("nome file illeggibile");
  }
  auto cartelle = cartelle_della_destinazione(s.destinazione);
  if (!cartelle) return errore(cartelle.error());
  Bersaglio b{std::move(*cartelle), origine.back().testo, *m};
  // Refused before any folder is made: a chain past the limit could never be removed again.
  if (!entro_i_limiti(radice.native(), b.cartelle, b.nome)) return errore(DESTINAZIONE_NON_SICURA);
  return b;
}

// What a run has already made sure of, so that later files skip it.
struct Preparato {
  bool radice = false;             // the root exists
  std::set<stdfs::path> cartelle;  // target folders walked without meeting a link
};

// Step 9: the missing folders, each reported once made. A link on the way is refused: it
// could send the file anywhere. A folder that cannot be made fails the move with the file
// system's text, as the move itself would.
Esito<stdfs::path> prepara(const stdfs::path& radice, const Bersaglio& b,
                           records::RegistroSpostamenti& registro, Preparato& fatto,
                           fs::OperazioniFile& ops) {
  auto segnala = [&](const stdfs::path& p) {
    registro.registra_cartella_creata(fs::testo_percorso(p));
  };
  if (!fatto.radice) {
    if (!fs::libero(ops, radice)) {
      fatto.radice = true;
    } else if (fs::crea_cartelle_mancanti(ops, radice)) {
      segnala(radice);
      fatto.radice = true;
    }
  }
  stdfs::path cartella = radice;
  for (const auto& nome : b.cartelle) cartella /= nome;
  if (fatto.cartelle.contains(cartella)) return cartella;
  auto catena = fs::prepara_cartelle(ops, radice, b.cartelle, segnala);
  if (catena.catena == fs::Catena::Collegamento) return errore(DESTINAZIONE_NON_SICURA);
  if (catena.catena == fs::Catena::Interrotta) return errore(fs::errore_os(catena.errore));
  fatto.cartelle.insert(cartella);
  return cartella;
}

// Steps 10 and 11: the first free name, plain then numbered. The move itself is the probe:
// it never replaces, and a name that turns out to be taken sends it on to the next number.
Esito<records::MovimentoDiario> colloca(const Spostamento& s, const stdfs::path& cartella,
                                        const Bersaglio& b, VoloInCorso& volo,
                                        fs::OperazioniFile& ops) {
  for (std::uint64_t tentativo = 0; tentativo <= NUMERI_MASSIMI; ++tentativo) {
    stdfs::path finale =
        cartella / (tentativo == 0 ? b.nome : nome_numerato(b.nome, tentativo + 1));
    auto r = sposta_in_cartella_pronta({s.origine, b.origine, finale, tentativo > 0}, volo, ops);
    if (!r) return errore(r.error());
    if (*r == fs::Posto::Fatto) {
      return records::MovimentoDiario{s.origine, fs::testo_percorso(finale), tentativo > 0};
    }
  }
  return errore("troppi file con lo stesso nome");
}

Esito<records::MovimentoDiario> sposta_secondo_piano(const Spostamento& s,
                                                     const PianoVelmasto& piano,
                                                     const stdfs::path& radice,
                                                     records::RegistroSpostamenti& registro,
                                                     Preparato& fatto, VoloInCorso& volo,
                                                     fs::OperazioniFile& ops) {
  auto bersaglio = verifica(s, piano.cartelle, radice, ops);
  if (!bersaglio) return errore(bersaglio.error());
  auto cartella = prepara(radice, *bersaglio, registro, fatto, ops);
  if (!cartella) return errore(cartella.error());
  return colloca(s, *cartella, *bersaglio, volo, ops);
}

}  // namespace

EsitoEsecuzione esegui_spostamenti(const PianoVelmasto& piano, std::string_view radice,
                                   const std::string& id_run,
                                   records::RegistroSpostamenti& registro,
                                   records::AnnotazioniInVolo& in_volo, fs::OperazioniFile& ops) {
  EsitoEsecuzione esito{0, {}, id_run};
  const stdfs::path cartella_radice{std::string(radice)};
  Preparato fatto;
  VoloInCorso volo(in_volo, records::Verso::Esecuzione);
  for (const auto& s : piano.spostamenti) {
    auto m = sposta_secondo_piano(s, piano, cartella_radice, registro, fatto, volo, ops);
    if (m) {
      registro.registra_movimento(*m);
      if (++esito.spostati == 1) segna_spostamento();
    } else {
      esito.falliti.push_back({s.origine, m.error()});
    }
  }
  return esito;
}

}  // namespace velmasta::organizer
