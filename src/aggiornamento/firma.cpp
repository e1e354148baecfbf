/*
 * Checks minisign-format signatures on update contents with libsodium. The public key and the
 * signature each arrive as Base64 of a whole file: da_base64 decodes them, righe splits them into
 * lines, and the readers slice each binary line into a two-byte algorithm tag, an eight-byte key
 * id and the key or signature bytes. verifica_firma then checks, in order, the key id, the
 * signature over the content (or over its BLAKE2b hash for "ED"), the signature over signature
 * plus trusted comment, and last that the comment equals the expected release comment.
 */
#include "aggiornamento/firma.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace velmasta::aggiornamento {

namespace {

constexpr std::string_view COMMENTO = "untrusted comment: ";
constexpr std::string_view COMMENTO_FIDATO = "trusted comment: ";
constexpr std::size_t LUNGHEZZA_FIRMA = crypto_sign_BYTES;

bool prepara_sodio() {
  // A function-local static, so sodium_init runs once, on the first call; its result is kept, so a
  // failed initialisation fails every later verification too.
  static const bool pronto = sodium_init() >= 0;
  return pronto;
}

std::optional<std::string> da_base64(std::string_view testo) {
  // Every 4 Base64 characters give at most 3 bytes, and 3 more cover a trailing group: a 74-byte
  // signature line is 100 characters, giving a 78-byte buffer that is then cut to 74.
  std::string out(testo.size() / 4 * 3 + 3, '\0');
  std::size_t lunghezza = 0;
  // No characters are listed to be ignored, so whitespace or anything outside the original
  // alphabet makes the decoding fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), testo.data(),
                        testo.size(), nullptr, &lunghezza, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(lunghezza);
  return out;
}

// The lines of a decoded file, each without its "\n" (and a "\r" before it).
std::vector<std::string_view> righe(std::string_view testo) {
  std::vector<std::string_view> out;
  while (!testo.empty()) {
    auto fine = testo.find('\n');
    auto riga = testo.substr(0, fine);
    // Accepts files saved with CRLF line ends.
    if (!riga.empty() && riga.back() == '\r') riga.remove_suffix(1);
    out.push_back(riga);
    // A final "\n" adds no empty line, because the loop stops once the text is used up: "a\nb\n"
    // gives {"a","b"}, while "a\n\nb" gives {"a","","b"}.
    if (fine == std::string_view::npos) break;
    testo.remove_prefix(fine + 1);
  }
  return out;
}

const unsigned char* byte_di(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The signature is read as exactly crypto_sign_BYTES bytes; callers pass only signatures whose
// length leggi_firma has checked.
bool verifica(std::string_view firma, std::string_view messaggio, const ChiavePubblica& chiave) {
  return crypto_sign_verify_detached(byte_di(firma), byte_di(messaggio), messaggio.size(),
                                     chiave.byte.data()) == 0;
}

struct FirmaLetta {
  std::string algoritmo;
  std::string numero;
  std::string firma;
  // Points into the decoded file text, so it is valid only while that string lives; verifica_firma
  // keeps it alive until it returns.
  std::string_view commento_fidato;
  std::string firma_commento;
};

std::optional<FirmaLetta> leggi_firma(std::string_view file) {
  auto r = righe(file);
  // Exactly four lines are needed: untrusted comment, signature line, trusted comment, and the
  // global signature over the trusted comment.
  if (r.size() != 4 || !r[0].starts_with(COMMENTO) || !r[2].starts_with(COMMENTO_FIDATO)) {
    return std::nullopt;
  }
  auto linea = da_base64(r[1]);
  auto globale = da_base64(r[3]);
  // The signature line is 2 + 8 + 64 = 74 bytes; the global signature is just the 64 signature
  // bytes.
  if (!linea || linea->size() != 2 + 8 + LUNGHEZZA_FIRMA || !globale ||
      globale->size() != LUNGHEZZA_FIRMA) {
    return std::nullopt;
  }
  FirmaLetta f;
  f.algoritmo = linea->substr(0, 2);
  f.numero = linea->substr(2, 8);
  f.firma = linea->substr(10);
  f.commento_fidato = r[2].substr(COMMENTO_FIDATO.size());
  f.firma_commento = std::move(*globale);
  return f;
}

}  // namespace

// The key file decodes to two lines, the second being Base64 of "Ed", the eight-byte id and the 32
// key bytes, 42 bytes in all; every failure gives the same message.
Esito<ChiavePubblica> leggi_chiave_pubblica(std::string_view base64) {
  constexpr std::string_view illeggibile = "chiave pubblica degli aggiornamenti illeggibile";
  auto file = da_base64(base64);
  if (!file) return errore(std::string(illeggibile));
  auto r = righe(*file);
  if (r.size() != 2 || !r[0].starts_with(COMMENTO)) return errore(std::string(illeggibile));
  auto linea = da_base64(r[1]);
  // Only the "Ed" tag is accepted for a key, while a signature may be tagged "Ed" or "ED".
  if (!linea || linea->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES || !linea->starts_with("Ed")) {
    return errore(std::string(illeggibile));
  }
  ChiavePubblica k;
  std::copy_n(linea->begin() + 2, k.numero.size(), k.numero.begin());
  std::copy_n(linea->begin() + 10, k.byte.size(), k.byte.begin());
  return k;
}

std::string commento_di_rilascio(std::string_view versione, std::string_view piattaforma) {
  return "velmasta " + std::string(versione) + " " + std::string(piattaforma);
}

Esito<void> verifica_firma(std::string_view contenuto, std::string_view firma_base64,
                           const ChiavePubblica& chiave, std::string_view commento_atteso) {
  if (!prepara_sodio()) return errore("libreria crittografica non disponibile");
  auto file = da_base64(firma_base64);
  // A failure in either decoding step collapses into the same "unreadable" error.
  auto f = file ? leggi_firma(*file) : std::nullopt;
  if (!f || (f->algoritmo != "Ed" && f->algoritmo != "ED")) {
    return errore("firma dell'aggiornamento illeggibile");
  }
  // Both ids are eight bytes: the key's by its array type, the signature's by the length check in
  // leggi_firma.
  if (std::memcmp(f->numero.data(), chiave.numero.data(), chiave.numero.size()) != 0) {
    return errore("firma dell'aggiornamento fatta con un'altra chiave");
  }
  std::string impronta;
  // "ED" signs the unkeyed 64-byte BLAKE2b hash of the content instead of the content itself.
  if (f->algoritmo == "ED") {
    impronta.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash(reinterpret_cast<unsigned char*>(impronta.data()), impronta.size(),
                       byte_di(contenuto), contenuto.size(), nullptr, 0);
    // contenuto now views impronta, which lives until the function returns.
    contenuto = impronta;
  }
  if (!verifica(f->firma, contenuto, chiave)) return errore("firma dell'aggiornamento non valida");
  // The global signature covers the 64 signature bytes followed by the comment text, so a trusted
  // comment cannot be moved onto another signature.
  if (!verifica(f->firma_commento, f->firma + std::string(f->commento_fidato), chiave)) {
    return errore("commento fidato della firma non valido");
  }
  // Compared only after its signature holds, so the comment quoted in the error is authentic.
  if (f->commento_fidato != commento_atteso) {
    return errore("firma di un altro rilascio: «" + std::string(f->commento_fidato) + "»");
  }
  return {};
}

}  // namespace velmasta::aggiornamento
