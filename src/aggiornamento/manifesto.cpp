/*
 * Parses the update manifest JSON with the project's json helpers and decides whether it offers
 * this platform a newer version. The field readers are closures that write into the caller's
 * variables by reference, and leggi_oggetto calls them with each key's value, so they must run
 * while those variables live. The manifest's version and the running version are both parsed as
 * semantic versions. Only a strictly greater version that has an entry for the platform produces
 * an update, which also keeps the whole parsed manifest.
 */
#include "aggiornamento/manifesto.hpp"

#include "aggiornamento/versione.hpp"

namespace velmasta::aggiornamento {

namespace {

// `null` and a missing key both mean absent.
json::LettoreCampo in_facoltativo(std::optional<std::string>& out) {
  // Captures out by reference; in aggiornamento_offerto the target lives in `a`, which outlives
  // leggi_oggetto.
  return [&out](const json::Valore& v) -> Esito<void> {
    if (v.is_null()) return {};
    auto t = json::come_testo(v);
    if (!t) return errore(t.error());
    out = std::move(*t);
    return {};
  };
}

Esito<VoceManifesto> leggi_voce(const json::Valore& v) {
  VoceManifesto voce;
  auto r =
      json::leggi_oggetto(v, "struct VoceManifesto",
                          {{"url", json::in(voce.url)}, {"signature", json::in(voce.signature)}});
  if (!r) return errore(r.error());
  return voce;
}

json::LettoreCampo in_piattaforme(std::map<std::string, VoceManifesto>& out) {
  return [&out](const json::Valore& v) -> Esito<void> {
    // "platforms" must be a JSON object; each of its values must read as an object with "url" and
    // "signature".
    if (!v.is_object()) return errore(json::tipo_errato(v, "a map"));
    for (auto it = v.begin(); it != v.end(); ++it) {
      auto voce = leggi_voce(it.value());
      // One unreadable entry, even one for another platform, makes the whole manifest an error.
      if (!voce) return errore(voce.error());
      out.emplace(it.key(), std::move(*voce));
    }
    return {};
  };
}

std::string illeggibile(const std::string& motivo) {
  return "manifesto degli aggiornamenti illeggibile: " + motivo;
}

}  // namespace

Esito<std::optional<Aggiornamento>> aggiornamento_offerto(std::string_view testo,
                                                          std::string_view versione_attuale,
                                                          std::string_view piattaforma) {
  auto valore = json::analizza(testo);
  if (!valore) return errore(illeggibile(valore.error()));
  Aggiornamento a;
  std::map<std::string, VoceManifesto> piattaforme;
  // The false flag goes with the two fields that may be missing; the other two are read without
  // it.
  auto r = json::leggi_oggetto(*valore, "struct Manifesto",
                               {{"version", json::in(a.version)},
                                {"notes", in_facoltativo(a.note), false},
                                {"pub_date", in_facoltativo(a.data), false},
                                {"platforms", in_piattaforme(piattaforme)}});
  if (!r) return errore(illeggibile(r.error()));
  auto offerta = leggi_versione(a.version);
  if (!offerta) return errore(illeggibile("versione non valida: " + a.version));
  auto attuale = leggi_versione(versione_attuale);
  // This message has no manifest prefix, because the fault lies in the program's own version
  // string.
  if (!attuale)
    return errore("versione del programma non valida: " + std::string(versione_attuale));

  auto voce = piattaforme.find(std::string(piattaforma));
  // Both versions are already known to be valid here: offered "1.0.7" against current "1.0.7"
  // compares equal, so nothing is offered, while "1.1.0-rc.1" against "1.0.7" is greater and is
  // offered.
  if (voce == piattaforme.end() || confronta(*offerta, *attuale) <= 0) return std::nullopt;
  a.versione_attuale = versione_attuale;
  a.voce = std::move(voce->second);
  a.manifesto = std::move(*valore);
  return a;
}

// Chosen at compile time from the compiler's architecture macros; "linux-unknown" finds an entry
// only if the manifest has that key.
std::string piattaforma_corrente() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__arm__)
  return "linux-armv7";
#else
  return "linux-unknown";
#endif
}

}  // namespace velmasta::aggiornamento
