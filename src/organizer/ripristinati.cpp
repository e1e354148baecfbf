#include "organizer/ripristinati.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "platform/file.hpp"

namespace velmasta::organizer {

namespace stdfs = std::filesystem;

json::Valore ripristinato_in_json(const FileRipristinato& f) {
  json::Valore v = json::Valore::object();
  v["path"] = f.path;
  v["size"] = f.size;
  if (f.modified) {
    v["modified"] = *f.modified;
  } else {
    v["modified"] = nullptr;
  }
  return v;
}

Esito<FileRipristinato> ripristinato_da_json(const json::Valore& v) {
  FileRipristinato f;
  auto r = json::leggi_oggetto(v, "struct FileRipristinato",
                               {{"path", json::in(f.path)},
                                {"size", json::in(f.size)},
                                {"modified", json::in(f.modified), false}});
  if (!r) return errore(r.error());
  return f;
}

Esito<std::vector<FileRipristinato>> leggi_ripristinati(const stdfs::path& cartella_dati) {
  auto testo = fs::leggi_testo_se_presente(cartella_dati / FILE_RIPRISTINATI);
  if (!testo) return errore(testo.error());
  if (!*testo) return std::vector<FileRipristinato>{};
  return json::leggi_testo<std::vector<FileRipristinato>>(
      **testo, [](const json::Valore& v) -> Esito<std::vector<FileRipristinato>> {
        std::vector<FileRipristinato> voci;
        auto r = json::in_lista<FileRipristinato>(voci, ripristinato_da_json)(v);
        if (!r) return errore(r.error());
        return voci;
      });
}

Esito<void> scrivi_ripristinati(const stdfs::path& cartella_dati,
                                const std::vector<FileRipristinato>& voci) {
  json::Valore lista = json::Valore::array();
  for (const auto& f : voci) lista.push_back(ripristinato_in_json(f));
  return fs::scrivi_store(cartella_dati / FILE_RIPRISTINATI, json::scrivi_bello(lista));
}

std::vector<FileRipristinato> unisci_ripristinati(const std::vector<FileRipristinato>& vecchi,
                                                  const std::vector<FileRipristinato>& nuovi) {
  std::set<std::string_view> rinnovati;
  for (const auto& f : nuovi) rinnovati.insert(f.path);
  std::vector<FileRipristinato> out;
  for (const auto& f : vecchi) {
    if (!rinnovati.contains(f.path)) out.push_back(f);
  }
  out.insert(out.end(), nuovi.begin(), nuovi.end());
  return out;
}

std::optional<FileRipristinato> rileva_ripristinato(const std::string& path,
                                                    fs::OperazioniFile& ops) {
  auto m = ops.stato(path, false);
  if (!m || m->tipo != fs::TipoVoce::File) return std::nullopt;
  FileRipristinato f{path, m->dimensione, std::nullopt};
  if (m->modifica.tv_sec >= 0) f.modified = static_cast<std::uint64_t>(m->modifica.tv_sec);
  return f;
}

std::vector<FileRipristinato> pota_ripristinati(const std::vector<FileRipristinato>& voci,
                                                fs::OperazioniFile& ops) {
  std::vector<FileRipristinato> out;
  for (const auto& f : voci) {
    if (rileva_ripristinato(f.path, ops) == f) out.push_back(f);
  }
  return out;
}

namespace {

bool invariato(const FileRipristinato& f, std::uint64_t size,
               std::optional<std::uint64_t> modified) {
  return f.size == size && f.modified == modified;
}

}  // namespace

bool e_ripristinato(const std::vector<FileRipristinato>& voci, std::string_view path,
                    std::uint64_t size, std::optional<std::uint64_t> modified) {
  return std::any_of(voci.begin(), voci.end(), [&](const FileRipristinato& f) {
    return f.path == path && invariato(f, size, modified);
  });
}

std::vector<search::FileRecord> escludi_ripristinati(std::vector<search::FileRecord> file,
                                                     const std::vector<FileRipristinato>& voci) {
  if (voci.empty()) return file;
  std::unordered_map<std::string_view, const FileRipristinato*> per_percorso;
  for (const auto& v : voci) per_percorso.emplace(v.path, &v);
  std::erase_if(file, [&](const search::FileRecord& r) {
    auto it = per_percorso.find(r.path);
    return it != per_percorso.end() && invariato(*it->second, r.size, r.modified);
  });
  return file;
}

Esito<void> ricorda_ripristinati(const stdfs::path& cartella_dati,
                                 const std::vector<FileRipristinato>& nuovi) {
  if (nuovi.empty()) return {};
  auto vecchi = leggi_ripristinati(cartella_dati);
  return scrivi_ripristinati(
      cartella_dati,
      unisci_ripristinati(vecchi ? *vecchi : std::vector<FileRipristinato>{}, nuovi));
}

}  // namespace velmasta::organizer
