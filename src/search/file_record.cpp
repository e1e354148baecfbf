/*
 * Converts FileRecord values to and from JSON. Single records go through a json::Valore and the
 * library writers. Whole lists are written straight into text instead: split into stretches
 * written on parallel threads, then joined in order, and the result must match byte for byte what
 * the writers produce for lista_file_record_in_json. Reading checks every member through
 * json::leggi_oggetto and refuses a whole list when any element fails.
 */
#include "search/file_record.hpp"

#include "search/parallelo.hpp"

namespace velmasta::search {

json::Valore file_record_in_json(const FileRecord& r) {
  json::Valore v = json::Valore::object();
  v["path"] = r.path;
  v["name"] = r.name;
  v["extension"] = r.extension;
  v["size"] = r.size;
  // A missing time is written as JSON null rather than leaving out the key, so every object has
  // the same members.
  v["modified"] = r.modified ? json::Valore(*r.modified) : json::Valore(nullptr);
  return v;
}

json::Valore lista_file_record_in_json(const std::vector<FileRecord>& lista) {
  json::Valore v = json::Valore::array();
  for (const auto& r : lista) v.push_back(file_record_in_json(r));
  return v;
}

std::string serializza_file_record(const FileRecord& r) {
  return json::scrivi_compatto(file_record_in_json(r));
}

std::string serializza_file_record_esteso(const FileRecord& r) {
  return json::scrivi_bello(file_record_in_json(r));
}

namespace {

// The members of one record; `a_capo` goes before each member, `due_punti` after each key.
void aggiungi_record(std::string& out, const FileRecord& r, std::string_view a_capo,
                     std::string_view due_punti) {
  // Keys are fixed ASCII and need no escaping, unlike the values, which go through aggiungi_testo.
  auto membro = [&](std::string_view chiave) {
    out += a_capo;
    out += '"';
    out += chiave;
    out += '"';
    out += due_punti;
  };
  membro("path");
  json::aggiungi_testo(out, r.path);
  out += ',';
  membro("name");
  json::aggiungi_testo(out, r.name);
  out += ',';
  membro("extension");
  json::aggiungi_testo(out, r.extension);
  out += ',';
  membro("size");
  out += std::to_string(r.size);
  out += ',';
  membro("modified");
  // No comma follows the last member; the caller closes the object.
  out += r.modified ? std::to_string(*r.modified) : "null";
}

// Records [da, a) of the list, each preceded by the comma that separates it from the one
// before (none before the list's first).
void scrivi_tratto(std::string& out, const std::vector<FileRecord>& lista, std::size_t da,
                   std::size_t a, bool estesa) {
  // Rough per-record sizes, 220 bytes compact and 260 indented; a short guess only costs regrowth.
  out.reserve((a - da) * (estesa ? 260 : 220));
  for (std::size_t i = da; i < a; ++i) {
    // Tested against the list's index 0, not against da, so each stretch after the first begins
    // with the comma that joins it to the stretch before; the texts then concatenate as they are.
    if (i > 0) out += ',';
    // Indented form: each object on its own line two spaces in, its members four spaces in, as a
    // two-space pretty printer lays them out.
    out += estesa ? "\n  {" : "{";
    aggiungi_record(out, lista[i], estesa ? "\n    " : "", estesa ? ": " : ":");
    out += estesa ? "\n  }" : "}";
  }
}

// Written in stretches on several threads: a scan's reply holds hundreds of thousands of
// records, and the command answers only once the text is whole.
std::string scrivi_lista(const std::vector<FileRecord>& lista, bool estesa) {
  // The empty list is "[]" in both forms, with no newline.
  if (lista.empty()) return "[]";
  constexpr std::size_t PER_TRATTO = 16384;
  // One stretch per 16384 records, rounded up, before fili_per adjusts the count; e.g. 40000
  // records ask for 3.
  const std::size_t tratti = fili_per((lista.size() + PER_TRATTO - 1) / PER_TRATTO);
  std::vector<std::string> testi(tratti);
  in_parallelo(tratti, [&](std::size_t k) {
    // Bounds size*k/tratti cover [0, size) without gap or overlap, stretches differing by at most
    // one record: 10 records in 3 give [0,3), [3,6), [6,10). Each thread writes only its own
    // testi[k].
    scrivi_tratto(testi[k], lista, lista.size() * k / tratti, lista.size() * (k + 1) / tratti,
                  estesa);
  });
  // Room for the list's brackets and for the envelope of a reply.
  std::size_t totale = 16;
  for (const auto& t : testi) totale += t.size();
  std::string out;
  out.reserve(totale);
  out += '[';
  for (const auto& t : testi) out += t;
  // The indented list closes on a line of its own.
  out += estesa ? "\n]" : "]";
  return out;
}

}  // namespace

std::string serializza_lista_file_record(const std::vector<FileRecord>& lista) {
  return scrivi_lista(lista, false);
}

std::string serializza_lista_file_record_estesa(const std::vector<FileRecord>& lista) {
  return scrivi_lista(lista, true);
}

Esito<FileRecord> deserializza_file_record_valore(const json::Valore& v) {
  FileRecord r;
  // The readers write straight into r's members, and r is returned only after leggi_oggetto
  // reports success.
  auto letto = json::leggi_oggetto(v, "struct FileRecord",
                                   {{"path", json::in(r.path)},
                                    {"name", json::in(r.name)},
                                    {"extension", json::in(r.extension)},
                                    {"size", json::in(r.size)},
                                    {"modified", json::in(r.modified), false}});
  if (!letto) return errore(letto.error());
  return r;
}

Esito<FileRecord> deserializza_file_record_testo(std::string_view testo) {
  return json::leggi_testo<FileRecord>(testo, deserializza_file_record_valore);
}

Esito<std::vector<FileRecord>> deserializza_lista_file_record_valore(const json::Valore& v) {
  std::vector<FileRecord> lista;
  // in_lista builds a reader that is applied to v at once and fills lista element by element; on
  // failure the partly filled list is dropped.
  auto letto = json::in_lista<FileRecord>(lista, deserializza_file_record_valore)(v);
  if (!letto) return errore(letto.error());
  return lista;
}

Esito<std::vector<FileRecord>> deserializza_lista_file_record_testo(std::string_view testo) {
  return json::leggi_testo<std::vector<FileRecord>>(testo, deserializza_lista_file_record_valore);
}

}  // namespace velmasta::search
