/*
 * Converts the run journal to and from JSON and keeps it on disk as one array of runs in append
 * order. Every change reads the whole file, edits the list in memory and rewrites it through
 * scrivi_store, so aggiungi_voce_diario writes only after a successful read. The history and
 * dashboard readers turn any read error into an empty result, while the writing path passes errors
 * on.
 */
#include "records/diario.hpp"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/file.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

json::Valore movimento_in_json(const MovimentoDiario& m) {
  json::Valore v = json::Valore::object();
  v["da"] = m.da;
  v["a"] = m.a;
  v["rinominato"] = m.rinominato;
  return v;
}

namespace {

json::Valore movimenti_in_json(const std::vector<MovimentoDiario>& movimenti) {
  json::Valore lista = json::Valore::array();
  for (const auto& m : movimenti) lista.push_back(movimento_in_json(m));
  return lista;
}

}  // namespace

json::Valore voce_in_json(const VoceDiario& voce) {
  json::Valore v = json::Valore::object();
  v["id_run"] = voce.id_run;
  v["creato"] = voce.creato;
  v["destinazione_root"] = voce.destinazione_root;
  v["spostamenti"] = movimenti_in_json(voce.spostamenti);
  v["cartelle_create"] = voce.cartelle_create;
  return v;
}

json::Valore voci_in_json(const std::vector<VoceDiario>& voci) {
  json::Valore lista = json::Valore::array();
  for (const auto& v : voci) lista.push_back(voce_in_json(v));
  return lista;
}

json::Valore stato_diario_in_json(const StatoDiario& s) {
  json::Valore v = json::Valore::object();
  v["annullabile"] = s.annullabile;
  if (s.ultimo) {
    json::Valore u = json::Valore::object();
    u["id_run"] = s.ultimo->id_run;
    u["spostati"] = s.ultimo->spostati;
    u["creato"] = s.ultimo->creato;
    v["ultimo"] = std::move(u);
  } else {
    // An explicit JSON null rather than a missing key, so the reply always has the same members.
    v["ultimo"] = nullptr;
  }
  v["totale_spostati"] = s.totale_spostati;
  v["ultimi_spostamenti"] = movimenti_in_json(s.ultimi_spostamenti);
  v["ultime_cartelle_create"] = s.ultime_cartelle_create;
  return v;
}

Esito<MovimentoDiario> movimento_da_json(const json::Valore& v) {
  MovimentoDiario m;
  auto r = json::leggi_oggetto(
      v, "struct MovimentoDiario",
      {{"da", json::in(m.da)}, {"a", json::in(m.a)}, {"rinominato", json::in(m.rinominato)}});
  // Any failed field makes the whole move an error; no partly filled MovimentoDiario is returned.
  if (!r) return errore(r.error());
  return m;
}

Esito<VoceDiario> voce_da_json(const json::Valore& v) {
  VoceDiario voce;
  auto r = json::leggi_oggetto(
      v, "struct VoceDiario",
      {{"id_run", json::in(voce.id_run)},
       {"creato", json::in(voce.creato)},
       {"destinazione_root", json::in(voce.destinazione_root)},
       {"spostamenti", json::in_lista<MovimentoDiario>(voce.spostamenti, movimento_da_json)},
       {"cartelle_create", json::in(voce.cartelle_create)}});
  if (!r) return errore(r.error());
  return voce;
}

Esito<std::vector<VoceDiario>> voci_da_testo(std::string_view testo) {
  return json::leggi_testo<std::vector<VoceDiario>>(
      testo, [](const json::Valore& v) -> Esito<std::vector<VoceDiario>> {
        std::vector<VoceDiario> voci;
        // in_lista builds a reader for the list and applies it to v at once; any failing run fails
        // the whole text.
        auto r = json::in_lista<VoceDiario>(voci, voce_da_json)(v);
        if (!r) return errore(r.error());
        return voci;
      });
}

Esito<std::vector<VoceDiario>> leggi_diario(const stdfs::path& cartella_dati,
                                            fs::OperazioniFile& ops) {
  const stdfs::path file = cartella_dati / FILE_DIARIO;
  // Only a journal that is not there is an empty one: taking a look that failed for one would
  // let the next append replace every run of the journal with its own.
  auto testo = fs::leggi_testo_se_esiste(file, ops);
  if (!testo) return errore(testo.error());
  if (!*testo) return std::vector<VoceDiario>{};
  return voci_da_testo(**testo);
}

Esito<void> scrivi_diario(const stdfs::path& cartella_dati, const std::vector<VoceDiario>& voci,
                          fs::OperazioniFile& ops) {
  // The file is rebuilt from the full list on every write, so the cost grows with the number of
  // runs kept.
  return fs::scrivi_store(cartella_dati / FILE_DIARIO, json::scrivi_bello(voci_in_json(voci)), ops);
}

Esito<void> aggiungi_voce_diario(const stdfs::path& cartella_dati, const VoceDiario& voce,
                                 fs::OperazioniFile& ops) {
  auto voci = leggi_diario(cartella_dati, ops);
  if (!voci) return errore(voci.error());
  // The new run goes last, keeping the oldest-first order that riassumi_diario relies on when it
  // takes back() as the latest run.
  voci->push_back(voce);
  return scrivi_diario(cartella_dati, *voci, ops);
}

std::vector<VoceDiario> leggi_storico(const stdfs::path& cartella_dati) {
  // Uses the system file operations; any error gives an empty history that looks the same as a
  // journal with no runs.
  auto voci = leggi_diario(cartella_dati);
  if (!voci) return {};
  std::reverse(voci->begin(), voci->end());
  return std::move(*voci);
}

namespace {

// Clamps to the 32-bit range: 5000000000 becomes 4294967295 instead of wrapping to a smaller
// number.
std::uint32_t conteggio(std::uint64_t n) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace

StatoDiario riassumi_diario(const stdfs::path& cartella_dati) {
  auto voci = leggi_diario(cartella_dati);
  // An empty journal and a failed read both give the default summary: annullabile false and no
  // last run.
  if (!voci || voci->empty()) return {};
  const VoceDiario& ultima = voci->back();
  std::uint64_t totale = 0;
  // Summed in 64 bits, so the total cannot overflow before it is clamped.
  for (const auto& v : *voci) totale += v.spostamenti.size();
  StatoDiario s;
  // Any non-empty journal is reported as undoable; only its last run is described.
  s.annullabile = true;
  s.ultimo = UltimaEsecuzione{ultima.id_run, conteggio(ultima.spostamenti.size()), ultima.creato};
  s.totale_spostati = conteggio(totale);
  // At most five moves of the last run are shown: a run of 12 moves shows its first 5, a run of 3
  // shows all 3.
  auto primi = std::min<std::size_t>(ultima.spostamenti.size(), 5);
  s.ultimi_spostamenti.assign(ultima.spostamenti.begin(), ultima.spostamenti.begin() + primi);
  s.ultime_cartelle_create = ultima.cartelle_create;
  return s;
}

}  // namespace velmasta::records
