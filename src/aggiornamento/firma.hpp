#pragma once

// The signature of an update: a minisign signature (the Base64 text of a ".minisig" file)
// checked against a minisign public key (the Base64 text of a public-key file).

#include <array>
#include <string>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::aggiornamento {

struct ChiavePubblica {
  std::array<unsigned char, 8> numero{};  // the key id that every signature names
  std::array<unsigned char, 32> byte{};   // the Ed25519 public key
};

Esito<ChiavePubblica> leggi_chiave_pubblica(std::string_view base64);

// The trusted comment that a release is signed with: "velmasta 1.0.7 linux-x86_64". Tying the
// signature to one version and platform keeps an older build, genuinely signed, from being
// offered again as a newer one.
std::string commento_di_rilascio(std::string_view versione, std::string_view piattaforma);

// Both forms are accepted: Ed25519 over the content itself ("Ed") or over its BLAKE2b-512 hash
// ("ED"). The trusted comment's own signature must hold too, and the comment must be exactly
// `commento_atteso`.
Esito<void> verifica_firma(std::string_view contenuto, std::string_view firma_base64,
                           const ChiavePubblica& chiave, std::string_view commento_atteso);

}  // namespace velmasta::aggiornamento
