#pragma once

// The signature of an update: a minisign signature (the Base64 text of a ".minisig" file)
// checked against a minisign public key (the Base64 text of a public-key file).

#include <array>
#include <string_view>

#include "base/esito.hpp"

namespace velmasta::aggiornamento {

struct ChiavePubblica {
  std::array<unsigned char, 8> numero{};  // the key id that every signature names
  std::array<unsigned char, 32> byte{};   // the Ed25519 public key
};

Esito<ChiavePubblica> leggi_chiave_pubblica(std::string_view base64);

// Both forms are accepted: Ed25519 over the content itself ("Ed") or over its BLAKE2b-512 hash
// ("ED"). The trusted comment's own signature must hold too.
Esito<void> verifica_firma(std::string_view contenuto, std::string_view firma_base64,
                           const ChiavePubblica& chiave);

}  // namespace velmasta::aggiornamento
