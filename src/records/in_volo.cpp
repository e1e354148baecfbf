/*
 * Keeps the in-flight record of a run: one JSON line per file about to be moved or put back,
 * appended to a locked file named after the run, so that after a crash the last line tells what
 * was under way. serializza_in_volo writes each line by hand, and deserializza_in_volo reads it
 * back through field readers. RegistroInVolo::apri creates the data folder, opens or creates the
 * record and keeps its last readable line as the leftover. annota appends, svuota empties, and
 * metti_da_parte moves the record aside under a numbered name and starts a fresh one. elimina
 * closes it and removes it unless conserva_ is set.
 */
#include "records/in_volo.hpp"

#include <limits>

#include "base/json.hpp"
#include "base/unicode.hpp"
#include "platform/file.hpp"
#include "platform/spostamento_sicuro.hpp"

namespace velmasta::records {

namespace stdfs = std::filesystem;

namespace {

// Past this length the record starts again from empty, so that it stays small.
constexpr std::uint64_t LUNGHEZZA_MASSIMA = 64 * 1024;

// The exact texts of the two directions, shared by writer and reader; in_verso rejects any other
// text, so changing one makes existing lines unreadable.
constexpr const char* ESECUZIONE = "esecuzione";
constexpr const char* ANNULLAMENTO = "annullamento";

// Declared ahead because in_intero_facoltativo, defined first, uses it.
json::LettoreCampo in_intero(std::int64_t& out);

// A signed number that only some records hold.
json::LettoreCampo in_intero_facoltativo(std::optional<std::int64_t>& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    std::int64_t n = 0;
    // out is set only after the number is accepted, so a bad value leaves it as it was.
    if (auto r = in_intero(n)(v); !r) return r;
    out = n;
    return {};
  };
}

Esito<IdentitaFile> identita_da_json(const json::Valore& v) {
  IdentitaFile i;
  auto r = json::leggi_oggetto(v, "struct IdentitaFile",
                               {{"volume", json::in(i.volume)},
                                {"inode", json::in(i.inode)},
                                {"nascita", in_intero_facoltativo(i.nascita), false}});
  if (!r) return errore(r.error());
  return i;
}

json::LettoreCampo in_intero(std::int64_t& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    // Signed values are taken as they are and unsigned ones only up to the int64 maximum:
    // 9223372036854775807 is accepted, 9223372036854775808 is a wrong-type error.
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      out = v.get<std::int64_t>();
      return {};
    }
    if (v.is_number_unsigned() &&
        v.get<std::uint64_t>() <=
            static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      out = static_cast<std::int64_t>(v.get<std::uint64_t>());
      return {};
    }
    return errore(json::tipo_errato(v, "i64"));
  };
}

json::LettoreCampo in_verso(Verso& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    auto t = json::come_testo(v);
    if (!t) return errore(t.error());
    if (*t == ESECUZIONE) {
      out = Verso::Esecuzione;
    } else if (*t == ANNULLAMENTO) {
      out = Verso::Annullamento;
    } else {
      // An unknown text is an error, never a default direction.
      return errore("unknown variant `" + *t + "`, expected `esecuzione` or `annullamento`");
    }
    return {};
  };
}

json::LettoreCampo in_identita(IdentitaFile& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    auto i = identita_da_json(v);
    if (!i) return errore(i.error());
    out = *i;
    return {};
  };
}

// `null` until the copy's file exists.
json::LettoreCampo in_copia(std::optional<IdentitaFile>& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    // A null clears any earlier value; anything else must be a full identity.
    if (v.is_null()) {
      out.reset();
      return {};
    }
    out.emplace();
    return in_identita(*out)(v);
  };
}

// A root of the walk, a mark of a file system or a name, when the record names it.
json::LettoreCampo in_facoltativo(std::optional<std::string>& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    // A value that is not text is an error; out is set only on success.
    auto t = json::come_testo(v);
    if (!t) return errore(t.error());
    out = std::move(*t);
    return {};
  };
}

// A device number when the record names it.
json::LettoreCampo in_numero_facoltativo(std::optional<std::uint64_t>& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    // A value that is not an unsigned 64-bit number is an error; out is set only on success.
    auto n = json::come_u64(v);
    if (!n) return errore(n.error());
    out = *n;
    return {};
  };
}

}  // namespace

IdentitaFile identita_di(const fs::Metadati& m) {
  IdentitaFile i{m.volume, m.inode};
  // Past 2262 it does not fit, and says nothing.
  if (m.nascita && m.nascita->tv_sec >= -9'000'000'000 && m.nascita->tv_sec <= 9'000'000'000) {
    i.nascita = m.nascita->tv_sec * 1'000'000'000 + m.nascita->tv_nsec;
  }
  return i;
}

stdfs::path percorso_in_volo(const stdfs::path& cartella_dati, std::string_view id_run) {
  // For id "r1" the record is "r1." followed by ESTENSIONE_IN_VOLO, inside the data folder.
  return cartella_dati / (std::string(id_run) + "." + std::string(ESTENSIONE_IN_VOLO));
}

stdfs::path percorso_in_volo_da_parte(const stdfs::path& cartella_dati, std::string_view id_run,
                                      std::uint64_t n) {
  // A record put aside as number 2 for id "r1" takes the name of run "r1.2", in the same folder.
  return percorso_in_volo(cartella_dati, std::string(id_run) + "." + std::to_string(n));
}

// Undoes that numbering: "r1.2" gives "r1", "a.b.3" gives "a.b", while "r1", "r1." and "r1.x" come
// back whole.
std::string_view id_run_del_registro(std::string_view nome) {
  auto punto = nome.rfind('.');
  if (punto == std::string_view::npos || punto + 1 == nome.size()) return nome;
  auto numero = nome.substr(punto + 1);
  if (numero.find_first_not_of("0123456789") != std::string_view::npos) return nome;
  return nome.substr(0, punto);
}

// Written member by member, as the compact writer would write the object: a line goes out
// before every move, and building a value for it would cost more than the rest of the line.
std::string serializza_in_volo(const FileInVolo& f) {
  std::string out;
  out.reserve(256 + f.origine.size() + f.bersaglio.size() + f.provvisorio.size());
  auto chiave = [&out](std::string_view k) {
    // The first key opens the object with '{' and each later one adds ','; out must therefore
    // start empty.
    out += out.empty() ? '{' : ',';
    json::aggiungi_testo(out, k);
    out += ':';
  };
  auto identita = [&out](const IdentitaFile& i) {
    out += "{\"volume\":" + std::to_string(i.volume) + ",\"inode\":" + std::to_string(i.inode);
    // The birth time goes out as a plain signed integer, which in_intero_facoltativo reads back.
    if (i.nascita) out += ",\"nascita\":" + std::to_string(*i.nascita);
    out += '}';
  };
  chiave("verso");
  json::aggiungi_testo(out, f.verso == Verso::Esecuzione ? ESECUZIONE : ANNULLAMENTO);
  chiave("origine");
  json::aggiungi_testo(out, f.origine);
  chiave("dimensione");
  out += std::to_string(f.dimensione);
  chiave("modifica_s");
  out += std::to_string(f.modifica_s);
  chiave("modifica_ns");
  out += std::to_string(f.modifica_ns);
  chiave("identita");
  identita(f.identita);
  chiave("bersaglio");
  json::aggiungi_testo(out, f.bersaglio);
  chiave("rinominato");
  out += f.rinominato ? "true" : "false";
  chiave("provvisorio");
  json::aggiungi_testo(out, f.provvisorio);
  chiave("copia");
  if (f.copia) {
    identita(*f.copia);
  } else {
    out += "null";
  }
  // Optional texts are left out when unset; the reader marks these keys false, so their absence
  // leaves the fields empty.
  for (const auto& [k, testo] : {std::pair{"radice_origine", &f.radice_origine},
                                 {"radice_bersaglio", &f.radice_bersaglio},
                                 {"marchio_origine", &f.marchio_origine},
                                 {"marchio_bersaglio", &f.marchio_bersaglio}}) {
    if (!*testo) continue;
    chiave(k);
    json::aggiungi_testo(out, **testo);
  }
  if (f.volume_bersaglio) {
    chiave("volume_bersaglio");
    out += std::to_string(*f.volume_bersaglio);
  }
  // The two flags are written only when true; a false one is simply left out.
  for (const auto& [k, vero] : {std::pair{"inode_stabili_origine", f.inode_stabili_origine},
                                {"inode_stabili_bersaglio", f.inode_stabili_bersaglio}}) {
    if (!vero) continue;
    chiave(k);
    out += "true";
  }
  if (f.ricopia) {
    chiave("ricopia");
    json::aggiungi_testo(out, *f.ricopia);
  }
  out += '}';
  return out;
}

Esito<FileInVolo> deserializza_in_volo(std::string_view riga) {
  return json::leggi_testo<FileInVolo>(riga, [](const json::Valore& v) -> Esito<FileInVolo> {
    FileInVolo f;
    // The keys marked false are exactly those the writer may leave out; every key it always writes
    // must be present here.
    auto r = json::leggi_oggetto(
        v, "struct FileInVolo",
        {{"verso", in_verso(f.verso)},
         {"origine", json::in(f.origine)},
         {"dimensione", json::in(f.dimensione)},
         {"modifica_s", in_intero(f.modifica_s)},
         {"modifica_ns", in_intero(f.modifica_ns)},
         {"identita", in_identita(f.identita)},
         {"bersaglio", json::in(f.bersaglio)},
         {"rinominato", json::in(f.rinominato)},
         {"provvisorio", json::in(f.provvisorio)},
         {"copia", in_copia(f.copia)},
         {"radice_origine", in_facoltativo(f.radice_origine), false},
         {"radice_bersaglio", in_facoltativo(f.radice_bersaglio), false},
         {"marchio_origine", in_facoltativo(f.marchio_origine), false},
         {"marchio_bersaglio", in_facoltativo(f.marchio_bersaglio), false},
         {"volume_bersaglio", in_numero_facoltativo(f.volume_bersaglio), false},
         {"inode_stabili_origine", json::in(f.inode_stabili_origine), false},
         {"inode_stabili_bersaglio", json::in(f.inode_stabili_bersaglio), false},
         {"ricopia", in_facoltativo(f.ricopia), false}});
    if (!r) return errore(r.error());
    return f;
  });
}

std::optional<FileInVolo> ultimo_in_volo(std::string_view byte) {
  std::optional<FileInVolo> ultimo;
  for (auto riga : unicode::righe_intere(byte)) {
    // A line that does not parse is skipped, and the last one that does is kept.
    if (auto f = deserializza_in_volo(riga)) ultimo = std::move(*f);
  }
  return ultimo;
}

Esito<RegistroInVolo> RegistroInVolo::apri(const stdfs::path& cartella_dati,
                                           std::string_view id_run, fs::OperazioniFile& ops) {
  // The data folder is created with private permissions before the record is opened inside it.
  if (auto r = fs::crea_cartelle(cartella_dati, fs::PERMESSI_CARTELLA_PRIVATA, ops); !r) {
    return errore(r.error());
  }
  auto file = fs::FileBloccato::apri(percorso_in_volo(cartella_dati, id_run),
                                     fs::Apertura::CreaSeManca, ops);
  if (!file) return errore(file.error().testo);
  std::optional<FileInVolo> lasciato;
  // A new or empty file has nothing left over; otherwise the last readable line of an earlier
  // session for this run becomes the leftover.
  if (file->fine() > 0) {
    auto byte = file->leggi_tutto();
    if (!byte) return errore(byte.error());
    lasciato = ultimo_in_volo(*byte);
  }
  return RegistroInVolo(std::move(*file), std::move(lasciato));
}

Esito<void> RegistroInVolo::svuota() {
  // No truncation when the file is already empty.
  if (file_.fine() == 0) return {};
  return file_.tronca(0);
}

Esito<void> RegistroInVolo::metti_da_parte(fs::OperazioniFile& ops) {
  const stdfs::path percorso = file_.percorso();
  // stem removes the last extension from the record's name, giving the base that the numbered
  // names are built on.
  const std::string id = percorso.stem().string();
  // Tries n = 1, 2, … until the rename reports Fatto, so no earlier record put aside is
  // overwritten: with numbers 1 and 2 taken, the record takes 3; an OS error stops the loop.
  for (std::uint64_t n = 1;; ++n) {
    auto posto = fs::rinomina_esclusiva(ops, percorso,
                                        percorso_in_volo_da_parte(percorso.parent_path(), id, n));
    if (!posto) return errore(fs::errore_os(posto.error()));
    if (*posto == fs::Posto::Fatto) break;
  }
  // A fresh record at the original path takes the place of the one moved aside.
  auto nuovo = fs::FileBloccato::apri(percorso, fs::Apertura::SoloNuova, ops);
  if (!nuovo) return errore(nuovo.error().testo);
  // The record put aside is closed here, and with it its lock.
  file_ = std::move(*nuovo);
  // The fresh record has no leftover line.
  lasciato_.reset();
  return {};
}

Esito<void> RegistroInVolo::annota(const FileInVolo& f) {
  // Never emptied while a temporary copy of ours exists (the lines that name its identity): at
  // any other line a crash right after the emptying leaves nothing of ours on disk.
  if (file_.fine() > LUNGHEZZA_MASSIMA && !f.copia) {
    if (auto r = file_.tronca(0); !r) return r;
  }
  return file_.aggiungi_riga(serializza_in_volo(f));
}

// Callable only on an rvalue; the file is moved into a local first, and when conserva_ is set that
// local simply goes out of scope and leaves the file on disk.
void RegistroInVolo::elimina() && {
  fs::FileBloccato chiuso = std::move(file_);
  if (!conserva_) std::move(chiuso).elimina();
}

}  // namespace velmasta::records
