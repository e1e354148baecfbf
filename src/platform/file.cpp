/*
 * Reads the program's files and writes them atomically through an OperazioniFile, turning errno
 * values into text. The readers share leggi_tutto and differ only in what counts as missing; the
 * UTF-8 variants wrap them. scrivi_store makes the folder, writes and flushes a temporary file,
 * renames it over the target and flushes the folder, so a store holds either its old or its new
 * bytes.
 */
#include "platform/file.hpp"

#include <cerrno>
#include <cstring>
#include <iostream>

#include "base/unicode.hpp"

namespace velmasta::fs {

std::string errore_os(int numero) {
  // Pairs strerror's text with the raw number.
  return std::string(std::strerror(numero)) + " (os error " + std::to_string(numero) + ")";
}

std::string testo_percorso(const stdfs::path& p) {
  const std::string& s = p.native();
  // Valid UTF-8 is returned as is; otherwise invalid bytes become U+FFFD.
  return unicode::utf8_valido(s) ? s : unicode::da_byte_lossy(s);
}

namespace {

std::unexpected<std::string> testo(int numero) { return errore(errore_os(numero)); }

Esito<std::string> leggi_tutto(OperazioniFile& ops, const stdfs::path& file) {
  auto fd = ops.apri_lettura(file);
  if (!fd) return testo(fd.error());
  DescrittoreAperto aperto(ops, *fd);
  auto m = ops.stato_aperto(aperto.get());
  if (!m) return testo(m.error());
  // A folder can be opened for reading, so it is refused here as EISDIR.
  if (m->tipo == TipoVoce::Cartella) return testo(EISDIR);
  std::string out;
  // The size is only a reserve hint, for regular files. Reading goes on until a zero-length read,
  // so a file that grows meanwhile is still read whole.
  if (m->tipo == TipoVoce::File) out.reserve(m->dimensione);
  char buf[65536];
  for (;;) {
    auto n = ops.leggi(aperto.get(), buf, sizeof buf);
    if (!n) return testo(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

}  // namespace

Esito<std::optional<std::string>> leggi_se_presente(const stdfs::path& file, OperazioniFile& ops) {
  // Any stat failure, permission denied included, means absent here; a file that stats but then
  // fails to open or read is the error.
  if (!ops.stato(file, true)) return std::optional<std::string>{};
  auto byte = leggi_tutto(ops, file);
  if (!byte) return errore(byte.error());
  return std::optional<std::string>(std::move(*byte));
}

Esito<std::optional<std::string>> leggi_se_esiste(const stdfs::path& file, OperazioniFile& ops) {
  if (auto m = ops.stato(file, true); !m) {
    // Only ENOENT and ENOTDIR mean absent; any other stat failure is reported.
    if (m.error() == ENOENT || m.error() == ENOTDIR) return std::optional<std::string>{};
    return testo(m.error());
  }
  auto byte = leggi_tutto(ops, file);
  if (!byte) return errore(byte.error());
  return std::optional<std::string>(std::move(*byte));
}

namespace {

Esito<std::optional<std::string>> solo_utf8(Esito<std::optional<std::string>> byte) {
  // An error or an absent file passes through unchanged; only the bytes of a present file are
  // checked.
  if (!byte || !*byte) return byte;
  if (!unicode::utf8_valido(**byte)) return errore("stream did not contain valid UTF-8");
  return byte;
}

}  // namespace

Esito<std::optional<std::string>> leggi_testo_se_presente(const stdfs::path& file,
                                                          OperazioniFile& ops) {
  return solo_utf8(leggi_se_presente(file, ops));
}

Esito<std::optional<std::string>> leggi_testo_se_esiste(const stdfs::path& file,
                                                        OperazioniFile& ops) {
  return solo_utf8(leggi_se_esiste(file, ops));
}

Esito<void> crea_cartelle(const stdfs::path& cartella, std::uint32_t permessi,
                          OperazioniFile& ops) {
  if (auto r = crea_cartelle_mancanti(ops, cartella, permessi); !r) return testo(r.error());
  return {};
}

Esito<void> sincronizza_cartella(const stdfs::path& cartella, OperazioniFile& ops) {
  if (auto r = sincronizza_cartella(ops, Luogo(cartella)); !r) return testo(r.error());
  return {};
}

Esito<void> scrivi_store(const stdfs::path& file, std::string_view byte, OperazioniFile& ops,
                         ModiStore modi) {
  stdfs::path temporaneo = file;
  // For example, store.json is written through store.json.tmp beside it.
  temporaneo += ".tmp";
  return scrivi_store(file, temporaneo, byte, ops, modi);
}

Esito<void> scrivi_store(const stdfs::path& file, const stdfs::path& temporaneo,
                         std::string_view byte, OperazioniFile& ops, ModiStore modi) {
  stdfs::path cartella = file.parent_path();
  if (!cartella.empty()) {
    // Missing folders are made with modi.cartelle; an existing one keeps its mode.
    if (auto r = crea_cartelle(cartella, modi.cartelle, ops); !r) return r;
  }
  // A mode the user gave the store stays.
  auto vecchio = ops.stato(file, true);
  // Only a regular file passes on its mode; a missing target, or one of another type, gets
  // modi.file.
  const bool sostituisce = vecchio && vecchio->tipo == TipoVoce::File;
  // A temporary file that a crash left keeps its own mode: it goes, and a new one is made.
  if (auto r = ops.elimina(temporaneo); !r && r.error() != ENOENT) return testo(r.error());
  auto fd = ops.crea_esclusivo(temporaneo, sostituisce ? vecchio->permessi : modi.file);
  if (!fd) return testo(fd.error());
  DescrittoreAperto aperto(ops, *fd);
  // Every failure after creation closes and deletes the temporary, leaving the old store in place.
  auto fallito = [&](int numero) -> Esito<void> {
    (void)aperto.chiudi();
    (void)ops.elimina(temporaneo);
    return testo(numero);
  };
  // The umask may have narrowed the bits at creation.
  if (sostituisce) (void)ops.imposta_permessi(aperto.get(), vecchio->permessi);
  if (auto r = scrivi_tutto(ops, aperto.get(), byte); !r) return fallito(r.error());
  if (auto r = ops.sincronizza(aperto.get()); !r) return fallito(r.error());
  // A failed close is treated as a failed save: the temporary is deleted and the old store stays.
  if (auto r = aperto.chiudi(); !r) {
    (void)ops.elimina(temporaneo);
    return testo(r.error());
  }
  // The rename replaces the target in one step; if it fails, the temporary is deleted and the old
  // bytes remain.
  if (auto r = ops.rinomina(temporaneo, file); !r) {
    (void)ops.elimina(temporaneo);
    return testo(r.error());
  }
  // From the rename on the store holds the new bytes: a caller told otherwise would act as if
  // it held the old ones. A folder that could not be flushed is only said.
  if (auto r = sincronizza_cartella(cartella, ops); !r) {
    // The save still succeeds; only a line on standard error reports the folder flush failure.
    std::cerr << "[velmasta] cartella non scritta su disco dopo il salvataggio: " +
                     testo_percorso(cartella) + ": " + r.error() + "\n";
  }
  return {};
}

}  // namespace velmasta::fs
