/*
 * Keeps files that undo put back out of later passes. pota_ripristinati drops store entries whose
 * file is gone or changed. The two lookups match a file by exact path plus unchanged size and
 * modification time.
 */
#include "organizer/ripristinati.hpp"

#include <algorithm>
#include <cerrno>
#include <unordered_map>

namespace velmasta::organizer {

std::vector<FileRipristinato> pota_ripristinati(const std::vector<FileRipristinato>& voci,
                                                fs::OperazioniFile& ops) {
  std::vector<FileRipristinato> out;
  for (const auto& f : voci) {
    // A file that cannot be looked at now may be as it was: it keeps its entry.
    auto m = ops.stato(f.path, false);
    // An entry is kept when the path is still a regular file whose rebuilt record equals the
    // stored one. It is also kept when looking failed for any reason other than the path being
    // gone (ENOENT, ENOTDIR). A directory now at the path drops it.
    if (m ? m->tipo == fs::TipoVoce::File &&
                ripristinato(f.path, m->dimensione, m->modifica.tv_sec) == f
          : m.error() != ENOENT && m.error() != ENOTDIR) {
      out.push_back(f);
    }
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
  // With duplicate paths, emplace keeps the first entry, so only that entry's size and time are
  // compared.
  std::unordered_map<std::string_view, const FileRipristinato*> per_percorso;
  for (const auto& v : voci) per_percorso.emplace(v.path, &v);
  std::erase_if(file, [&](const search::FileRecord& r) {
    auto it = per_percorso.find(r.path);
    return it != per_percorso.end() && invariato(*it->second, r.size, r.modified);
  });
  return file;
}

}  // namespace velmasta::organizer
