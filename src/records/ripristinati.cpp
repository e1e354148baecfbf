/*
 * Keeps two records of what undo put back. "ripristinati.json" is a pretty-printed JSON list, read
 * strictly by `leggi_ripristinati` and leniently by `ripristinati_leggibili`, and rewritten whole
 * by `ricorda_ripristinati`, which merges new entries over old ones by path. Each undo also
 * appends one compact JSON line per file to its own "<id_run>.rimessi" through `RegistroRimessi`.
 * `rimessi_lasciati` gathers what such lists and undo in-flight records left behind, so that a
 * later start can merge them into the store.
 */
#include "records/ripristinati.hpp"

#include <algorithm>
#include <cerrno>
#include <set>

#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "records/in_volo.hpp"

namespace velmasta::records {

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
  // Only `modified` carries the false flag, which, as in the unknown-extension memory, lets its
  // key be missing.
  FileRipristinato f;
  auto r = json::leggi_oggetto(v, "struct FileRipristinato",
                               {{"path", json::in(f.path)},
                                {"size", json::in(f.size)},
                                {"modified", json::in(f.modified), false}});
  if (!r) return errore(r.error());
  return f;
}

namespace {

// The entries of the store's bytes; bytes that are not its form are the error.
Esito<std::vector<FileRipristinato>> analizza_ripristinati(std::string_view byte) {
  // Bytes that are not UTF-8 fail here, just as text that is not JSON fails below.
  if (!unicode::utf8_valido(byte)) return errore("stream did not contain valid UTF-8");
  return json::leggi_testo<std::vector<FileRipristinato>>(
      byte, [](const json::Valore& v) -> Esito<std::vector<FileRipristinato>> {
        std::vector<FileRipristinato> voci;
        // One element that does not read makes the whole store an error, not a shorter list.
        auto r = json::in_lista<FileRipristinato>(voci, ripristinato_da_json)(v);
        if (!r) return errore(r.error());
        return voci;
      });
}

}  // namespace

Esito<std::vector<FileRipristinato>> leggi_ripristinati(const stdfs::path& cartella_dati,
                                                        fs::OperazioniFile& ops) {
  // A look that fails is no missing store: what it would have said is not known.
  auto testo = fs::leggi_se_esiste(cartella_dati / FILE_RIPRISTINATI, ops);
  if (!testo) return errore(testo.error());
  // A missing store is an empty list; a present one is parsed, and a parse failure is returned as
  // the error.
  if (!*testo) return std::vector<FileRipristinato>{};
  return analizza_ripristinati(**testo);
}

Esito<std::vector<FileRipristinato>> ripristinati_leggibili(const stdfs::path& cartella_dati,
                                                            fs::OperazioniFile& ops) {
  auto byte = fs::leggi_se_esiste(cartella_dati / FILE_RIPRISTINATI, ops);
  if (!byte) return errore(byte.error());
  // Unlike `leggi_ripristinati`, a damaged store gives no entries here rather than an error; only
  // a failed look or read is returned as one.
  auto voci = *byte ? analizza_ripristinati(**byte) : std::vector<FileRipristinato>{};
  return voci ? std::move(*voci) : std::vector<FileRipristinato>{};
}

Esito<void> scrivi_ripristinati(const stdfs::path& cartella_dati,
                                const std::vector<FileRipristinato>& voci,
                                fs::OperazioniFile& ops) {
  json::Valore lista = json::Valore::array();
  for (const auto& f : voci) lista.push_back(ripristinato_in_json(f));
  return fs::scrivi_store(cartella_dati / FILE_RIPRISTINATI, json::scrivi_bello(lista), ops);
}

std::vector<FileRipristinato> unisci_ripristinati(const std::vector<FileRipristinato>& vecchi,
                                                  const std::vector<FileRipristinato>& nuovi) {
  // With `vecchi` [a(1), b(2)] and `nuovi` [b(5), c(3)], the result is [a(1), b(5), c(3)]. The
  // views point into `nuovi`, which outlives them. Repeats within `nuovi` are all kept.
  std::set<std::string_view> rinnovati;
  for (const auto& f : nuovi) rinnovati.insert(f.path);
  std::vector<FileRipristinato> out;
  for (const auto& f : vecchi) {
    if (!rinnovati.contains(f.path)) out.push_back(f);
  }
  out.insert(out.end(), nuovi.begin(), nuovi.end());
  return out;
}

bool nomina(const std::vector<FileRipristinato>& voci, std::string_view path) {
  return std::any_of(voci.begin(), voci.end(),
                     [&](const FileRipristinato& f) { return f.path == path; });
}

FileRipristinato ripristinato(const std::string& path, std::uint64_t size,
                              std::int64_t modifica_s) {
  FileRipristinato f{path, size, std::nullopt};
  // Seconds of -5 give no time; 0 gives 0.
  if (modifica_s >= 0) f.modified = static_cast<std::uint64_t>(modifica_s);
  return f;
}

std::optional<FileRipristinato> rileva_ripristinato(const std::string& path,
                                                    fs::OperazioniFile& ops) {
  return rileva_ripristinato(fs::Luogo(path), path, ops);
}

std::optional<FileRipristinato> rileva_ripristinato(const fs::Luogo& dove, const std::string& path,
                                                    fs::OperazioniFile& ops) {
  auto m = ops.stato(dove, false);
  if (!m || m->tipo != fs::TipoVoce::File) return std::nullopt;
  // Only a regular file yields an entry, and only whole seconds of its time are kept.
  return ripristinato(path, m->dimensione, m->modifica.tv_sec);
}

Esito<void> ricorda_ripristinati(const stdfs::path& cartella_dati,
                                 const std::vector<FileRipristinato>& nuovi,
                                 fs::OperazioniFile& ops) {
  // With nothing to add, the store is neither read nor created.
  if (nuovi.empty()) return {};
  // A store that cannot be read now is not damaged: it stays, and so does what names these files.
  auto vecchi = ripristinati_leggibili(cartella_dati, ops);
  if (!vecchi) return errore(vecchi.error());
  // The merged list replaces the whole store, so a damaged one is overwritten.
  return scrivi_ripristinati(cartella_dati, unisci_ripristinati(*vecchi, nuovi), ops);
}

stdfs::path percorso_rimessi(const stdfs::path& cartella_dati, std::string_view id_run) {
  // For id_run "run-7-0" this is "<cartella_dati>/run-7-0.rimessi".
  return cartella_dati / (std::string(id_run) + "." + std::string(ESTENSIONE_RIMESSI));
}

std::vector<FileRipristinato> leggi_rimessi(std::string_view byte) {
  std::vector<FileRipristinato> voci;
  // Only whole lines: the last one may have been cut by a crash.
  for (auto riga : unicode::righe_intere(byte)) {
    auto f = json::leggi_testo<FileRipristinato>(riga, ripristinato_da_json);
    // A line that does not read is dropped silently; the others keep their order.
    if (f) voci.push_back(std::move(*f));
  }
  return voci;
}

Esito<std::vector<FileRipristinato>> rimessi_lasciati(const stdfs::path& cartella_dati,
                                                      fs::OperazioniFile& ops) {
  std::vector<FileRipristinato> voci;
  auto nomi = ops.elenca(cartella_dati);
  // A data folder that does not exist holds nothing left over; any other listing failure is an
  // error.
  if (!nomi && nomi.error() == ENOENT) return voci;
  if (!nomi) return errore(fs::errore_os(nomi.error()));
  const std::string di_lista = "." + std::string(ESTENSIONE_RIMESSI);
  const std::string in_volo = "." + std::string(ESTENSIONE_IN_VOLO);
  auto finisce = [](const std::string& nome, const std::string& fine) {
    // The name must be longer than the suffix, so a file named exactly ".rimessi" is passed over.
    return nome.size() > fine.size() && nome.ends_with(fine);
  };
  for (const auto& nome : *nomi) {
    const bool lista = finisce(nome, di_lista);
    if (!lista && !finisce(nome, in_volo)) continue;
    auto byte = fs::leggi_se_esiste(cartella_dati / nome, ops);
    if (!byte) return errore(byte.error());
    // A file that vanished between listing and reading adds nothing.
    if (!*byte) continue;
    if (lista) {
      auto letti = leggi_rimessi(**byte);
      voci.insert(voci.end(), letti.begin(), letti.end());
    } else if (auto f = ultimo_in_volo(**byte); f && f->verso == Verso::Annullamento) {
      voci.push_back(ripristinato(f->bersaglio, f->dimensione, f->modifica_s));
    }
  }
  return voci;
}

Esito<RegistroRimessi> RegistroRimessi::apri(const stdfs::path& cartella_dati,
                                             std::string_view id_run, fs::OperazioniFile& ops) {
  if (auto r = fs::crea_cartelle(cartella_dati, fs::PERMESSI_CARTELLA_PRIVATA, ops); !r) {
    return errore(r.error());
  }
  // `CreaSeManca` takes up a list already there for the same run, so a resumed undo keeps what the
  // earlier one recorded.
  auto file = fs::FileBloccato::apri(percorso_rimessi(cartella_dati, id_run),
                                     fs::Apertura::CreaSeManca, ops);
  if (!file) return errore(file.error().testo);
  auto byte = file->leggi_tutto();
  if (!byte) return errore(byte.error());
  // New lines follow the last whole one.
  auto fine = byte->rfind('\n');
  // With bytes "A\nB", `fine` is 1 and the file is cut to 2 bytes, leaving "A\n"; with no line
  // feed at all it is emptied. The entries come from the same bytes, where `leggi_rimessi` already
  // ignores the cut tail.
  if (auto r = file->tronca(fine == std::string::npos ? 0 : fine + 1); !r) return errore(r.error());
  return RegistroRimessi(std::move(*file), leggi_rimessi(*byte));
}

Esito<void> RegistroRimessi::rimesso(const FileRipristinato& f) {
  // The entry goes into memory before the write, so `voci` holds it even when its line fails to
  // reach the file.
  voci_.push_back(f);
  return file_.aggiungi_riga(json::scrivi_compatto(ripristinato_in_json(f)));
}

// Callable only on an rvalue, so the object is given up as its locked file is removed.
void RegistroRimessi::elimina() && { std::move(file_).elimina(); }

}  // namespace velmasta::records
