#pragma once

// The update manifest "latest.json":
//   {"version": "1.0.7", "notes": "...", "pub_date": "RFC 3339",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "BASE64"}}}

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::aggiornamento {

struct VoceManifesto {
  std::string url;
  std::string signature;
};

struct Aggiornamento {
  std::string versione_attuale;
  std::string version;
  std::optional<std::string> data;
  std::optional<std::string> note;
  VoceManifesto voce;
  // The manifest as received.
  json::Valore manifesto;
};

// The update that the manifest offers to `piattaforma` ("linux-x86_64"): its entry, when the
// manifest has one and its version is greater than the current one; otherwise none. A manifest
// that cannot be read, or whose version is not a semantic version, is an error.
Esito<std::optional<Aggiornamento>> aggiornamento_offerto(std::string_view testo,
                                                          std::string_view versione_attuale,
                                                          std::string_view piattaforma);

// This build's platform key.
std::string piattaforma_corrente();

}  // namespace velmasta::aggiornamento
