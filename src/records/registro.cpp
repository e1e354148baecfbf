/*
 * Writes and reads a run's line journal, where each line is a compact JSON object whose "t" tag
 * marks it as a header, a created folder or a move. A run first gets an identifier that neither
 * "diario.json" nor any file in the data folder uses. Its journal is then opened as a new locked
 * file, and the header is written before anything else. After that, each registra_ call adds to
 * the in-memory entry and appends one matching line, until elimina_registro hands the locked file
 * to its elimina.
 */
#include "records/registro.hpp"

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/file.hpp"
#include "platform/flag.hpp"
#include "records/in_volo.hpp"
#include "records/ripristinati.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

// With cartella_dati "/d" and id_run "run-42-7" this gives "/d/run-42-7." followed by the journal
// extension; percorso_copia builds the same name with the copy extension.
stdfs::path percorso_registro(const stdfs::path& cartella_dati, std::string_view id_run) {
  return cartella_dati / (std::string(id_run) + "." + std::string(ESTENSIONE_REGISTRO));
}

stdfs::path percorso_copia(const stdfs::path& cartella_dati, std::string_view id_run) {
  return cartella_dati / (std::string(id_run) + "." + std::string(ESTENSIONE_COPIA));
}

namespace {

json::Valore riga_in_json(const RigaJsonl::Header& h) {
  json::Valore v = json::Valore::object();
  v["t"] = "header";
  v["id_run"] = h.id_run;
  v["creato"] = h.creato;
  v["destinazione_root"] = h.destinazione_root;
  return v;
}

json::Valore riga_in_json(const RigaJsonl::Cartella& c) {
  json::Valore v = json::Valore::object();
  v["t"] = "cartella";
  v["path"] = c.path;
  return v;
}

json::Valore riga_in_json(const RigaJsonl::Movimento& m) {
  json::Valore v = json::Valore::object();
  v["t"] = "movimento";
  v["da"] = m.da;
  v["a"] = m.a;
  v["rinominato"] = m.rinominato;
  return v;
}

// The fields in `campi` are bound to `out` through json::in, so leggi_oggetto fills `out` in
// place. `out` is moved into the variant only after that read succeeds; otherwise the reader's
// error is returned.
template <class T>
Esito<RigaJsonl> leggi_variante(const json::Valore& v, std::string_view nome,
                                std::initializer_list<json::Campo> campi, T& out) {
  auto r = json::leggi_oggetto(v, nome, campi);
  if (!r) return errore(r.error());
  return RigaJsonl{std::move(out)};
}

}  // namespace

std::string serializza_riga_jsonl(const RigaJsonl& riga) {
  return json::scrivi_compatto(
      std::visit([](const auto& r) { return riga_in_json(r); }, riga.valore));
}

Esito<RigaJsonl> deserializza_riga_jsonl(std::string_view riga) {
  auto v = json::analizza(riga);
  if (!v) return errore(v.error());
  // The tag is looked up only on an object, so any other JSON value fails here with a type error.
  if (!v->is_object()) return errore(json::tipo_errato(*v, "internally tagged enum RigaJsonl"));
  auto t = v->find("t");
  if (t == v->end()) return errore("missing field `t`");
  auto tag = json::come_testo(*t);
  if (!tag) return errore(tag.error());
  // "t" itself is skipped as an unknown key by the member readers below.
  if (*tag == "header") {
    RigaJsonl::Header h;
    return leggi_variante(*v, "struct Header",
                          {{"id_run", json::in(h.id_run)},
                           {"creato", json::in(h.creato)},
                           {"destinazione_root", json::in(h.destinazione_root)}},
                          h);
  }
  if (*tag == "cartella") {
    RigaJsonl::Cartella c;
    return leggi_variante(*v, "struct Cartella", {{"path", json::in(c.path)}}, c);
  }
  if (*tag == "movimento") {
    RigaJsonl::Movimento m;
    return leggi_variante(
        *v, "struct Movimento",
        {{"da", json::in(m.da)}, {"a", json::in(m.a)}, {"rinominato", json::in(m.rinominato)}}, m);
  }
  // Any tag other than the three known ones is an error, as is a known tag whose fields do not
  // read.
  return errore("unknown variant `" + *tag +
                "`, expected one of `header`, `cartella`, `movimento`");
}

Esito<void> scrivi_riga_jsonl(fs::FileBloccato& file, const RigaJsonl& riga) {
  return file.aggiungi_riga(serializza_riga_jsonl(riga));
}

// A folder already in the entry is not written again and still returns success, so the journal
// names each created folder once.
Esito<void> RegistroEsecuzione::registra_cartella_creata(const std::string& path) {
  auto& cartelle = voce_.cartelle_create;
  if (std::find(cartelle.begin(), cartelle.end(), path) != cartelle.end()) return {};
  cartelle.push_back(path);
  return scrivi_riga_jsonl(file_, RigaJsonl{RigaJsonl::Cartella{path}});
}

// Moves are not checked for duplicates: every call adds one entry and one line.
Esito<void> RegistroEsecuzione::registra_movimento(const MovimentoDiario& m) {
  voce_.spostamenti.push_back(m);
  return scrivi_riga_jsonl(file_, RigaJsonl{RigaJsonl::Movimento{m.da, m.a, m.rinominato}});
}

namespace {

// The files of the data folder that bear a run's identifier.
constexpr std::string_view ESTENSIONI_DEL_RUN[] = {ESTENSIONE_REGISTRO, ESTENSIONE_IN_VOLO,
                                                   ESTENSIONE_RIMESSI};

// A name is taken only by something that is there. A look that fails otherwise says nothing
// about the name, and would say the same of every other: it fails the choice.
Esito<bool> nome_libero(const stdfs::path& cartella_dati, const std::string& id,
                        fs::OperazioniFile& ops) {
  // The name is free only when all three files bearing it report ENOENT. The first file found
  // makes it taken, and any other error ends the search with that error.
  for (std::string_view est : ESTENSIONI_DEL_RUN) {
    auto m = ops.stato(cartella_dati / (id + "." + std::string(est)), false);
    if (m) return false;
    if (m.error() != ENOENT) return errore(fs::errore_os(m.error()));
  }
  return true;
}

}  // namespace

Esito<std::string> nuovo_id_run(const stdfs::path& cartella_dati, std::uint64_t creato,
                                fs::OperazioniFile& ops) {
  // A journal that cannot be read refuses the run anyway; its names are not known then.
  std::set<std::string> usati;
  // When the journal cannot be read, `usati` stays empty and only the data folder's files are
  // checked.
  if (auto voci = leggi_diario(cartella_dati, ops)) {
    for (auto& v : *voci) usati.insert(std::move(v.id_run));
  }
  // Ends: the journal and the data folder hold finitely many names.
  for (;;) {
    // With creato 42 and a counter value of 7, this gives "run-42-7". The counter advances on each
    // pass, so a taken name is simply followed by the next one.
    std::string id =
        "run-" + std::to_string(creato) + "-" + std::to_string(prossimo_contatore_run());
    if (usati.contains(id)) continue;
    auto libero = nome_libero(cartella_dati, id, ops);
    if (!libero) return errore(libero.error());
    if (*libero) return id;
  }
}

Esito<std::optional<RegistroEsecuzione>> apri_registro_esecuzione(
    const stdfs::path& cartella_dati, const std::string& id_run, std::uint64_t creato,
    const std::string& destinazione_root, fs::OperazioniFile& ops) {
  if (auto r = fs::crea_cartelle(cartella_dati, fs::PERMESSI_CARTELLA_PRIVATA, ops); !r) {
    return errore(r.error());
  }
  auto file = fs::FileBloccato::apri(percorso_registro(cartella_dati, id_run),
                                     fs::Apertura::SoloNuova, ops);
  // A journal already present under this identifier is reported as an empty optional, not an
  // error. Other failures pass on their text.
  if (!file && file.error().numero == EEXIST) return std::optional<RegistroEsecuzione>{};
  if (!file) return errore(file.error().testo);
  RigaJsonl::Header header{id_run, creato, destinazione_root};
  // The header is always the journal's first line. If it cannot be written, no RegistroEsecuzione
  // is returned.
  if (auto r = scrivi_riga_jsonl(*file, RigaJsonl{header}); !r) return errore(r.error());
  return std::optional<RegistroEsecuzione>(
      RegistroEsecuzione(VoceDiario{id_run, creato, destinazione_root, {}, {}}, std::move(*file)));
}

// Taking the journal by rvalue moves its locked file into elimina, so the journal cannot be
// written again afterward.
void elimina_registro(RegistroEsecuzione&& registro) { std::move(registro.file_).elimina(); }

}  // namespace velmasta::records
