#include "search/file_record.hpp"

namespace velmasta::search {

json::Valore file_record_in_json(const FileRecord& r) {
  json::Valore v = json::Valore::object();
  v["path"] = r.path;
  v["name"] = r.name;
  v["extension"] = r.extension;
  v["size"] = r.size;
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

Esito<FileRecord> deserializza_file_record_valore(const json::Valore& v) {
  FileRecord r;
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
  auto letto = json::in_lista<FileRecord>(lista, deserializza_file_record_valore)(v);
  if (!letto) return errore(letto.error());
  return lista;
}

Esito<std::vector<FileRecord>> deserializza_lista_file_record_testo(std::string_view testo) {
  return json::leggi_testo<std::vector<FileRecord>>(testo, deserializza_lista_file_record_valore);
}

}  // namespace velmasta::search
