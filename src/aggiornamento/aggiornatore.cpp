/*
 * Keeps the updates offered by the manifest under numeric handles, and downloads, verifies and
 * installs them. controlla fetches and reads the manifest. When a newer version is offered, it
 * stores a Voce under a new handle and returns its description. scarica, installa and
 * scarica_e_installa all go through sulla_voce, which looks the handle up under the map's mutex
 * and then holds the entry's own mutex for the action. Calls on one handle therefore run one at a
 * time, while other handles proceed. A verified file stays in its Voce until it is installed, or
 * until chiudi drops the handle.
 */
#include "aggiornamento/aggiornatore.hpp"

#include <optional>

#include "aggiornamento/firma.hpp"
#include "aggiornamento/installazione.hpp"
#include "aggiornamento/rete.hpp"
#include "platform/file.hpp"
#include "platform/mappa.hpp"

namespace velmasta::aggiornamento {

struct Aggiornatore::Voce {
  // Held for the whole of a download or an install, so the calls on one handle take turns.
  std::mutex mutex;
  Aggiornamento aggiornamento;
  // The verified download, until it is installed or the handle released.
  std::optional<FileScaricato> file;
};

namespace {

// An absent text becomes JSON null rather than an empty string.
json::Valore facoltativo(const std::optional<std::string>& t) {
  return t ? json::Valore(*t) : json::Valore(nullptr);
}

json::Valore descrizione(std::uint32_t risorsa, const Aggiornamento& a) {
  json::Valore d = json::Valore::object();
  d["risorsa"] = risorsa;
  d["versione_attuale"] = a.versione_attuale;
  d["version"] = a.version;
  d["data"] = facoltativo(a.data);
  d["note"] = facoltativo(a.note);
  d["manifesto"] = a.manifesto;
  return d;
}

Esito<void> verifica_file(const std::filesystem::path& file, std::string_view firma,
                          std::string_view chiave_base64, std::string_view commento) {
  auto chiave = leggi_chiave_pubblica(chiave_base64);
  if (!chiave) return errore(chiave.error());
  auto mappato = fs::FileMappato::apri_se_presente(file);
  if (!mappato) return errore(mappato.error());
  // apri_se_presente succeeds with nothing when the file is missing, which is reported with its
  // path.
  if (!*mappato) return errore("aggiornamento scaricato scomparso: " + fs::testo_percorso(file));
  // The signature is checked over the mapped bytes against the key and the expected comment.
  return verifica_firma((*mappato)->byte(), firma, *chiave, commento);
}

std::string sconosciuto(std::uint32_t risorsa) {
  return "aggiornamento sconosciuto: " + std::to_string(risorsa);
}

}  // namespace

Aggiornatore::Aggiornatore(ImpostazioniAggiornatore impostazioni)
    : impostazioni_(std::move(impostazioni)) {}

Aggiornatore::~Aggiornatore() = default;

Esito<json::Valore> Aggiornatore::controlla() {
  auto testo = scarica_testo(impostazioni_.endpoint,
                             {impostazioni_.http_locale, impostazioni_.massimo_manifesto,
                              impostazioni_.tempo_manifesto, impostazioni_.attesa_massima});
  if (!testo) return errore(testo.error());
  auto offerto =
      aggiornamento_offerto(*testo, impostazioni_.versione_attuale, impostazioni_.piattaforma);
  if (!offerto) return errore(offerto.error());
  // When no newer version is offered, null is returned and no handle is made.
  if (!*offerto) return json::Valore(nullptr);
  auto voce = std::make_shared<Voce>();
  voce->aggiornamento = std::move(**offerto);
  // The lock covers only the map insert; the network fetch ran without it.
  std::lock_guard<std::mutex> l(mutex_);
  // Handles start at 1 and increase, so every check makes a new handle, even for the same version.
  const std::uint32_t risorsa = prossima_++;
  voci_.emplace(risorsa, voce);
  return descrizione(risorsa, voce->aggiornamento);
}

Esito<void> Aggiornatore::sulla_voce(std::uint32_t risorsa,
                                     const std::function<Esito<void>(Voce&)>& azione) {
  std::shared_ptr<Voce> voce;
  {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = voci_.find(risorsa);
    if (it == voci_.end()) return errore(sconosciuto(risorsa));
    // The copied shared_ptr keeps the Voce alive if chiudi erases it meanwhile. The map lock is
    // released before the entry's mutex is taken, so a long download blocks neither other handles
    // nor controlla.
    voce = it->second;
  }
  std::lock_guard<std::mutex> l(voce->mutex);
  return azione(*voce);
}

Esito<void> Aggiornatore::scarica_voce(Voce& voce) {
  // Any earlier download is dropped first, so a failed retry leaves no file on the entry.
  voce.file.reset();
  auto file = FileScaricato::crea_accanto(impostazioni_.programma, *impostazioni_.operazioni);
  if (!file) return errore(file.error());
  const auto& v = voce.aggiornamento.voce;
  // A large build on a slow line may take long: only a stall ends the download.
  const RegoleRete regole{impostazioni_.http_locale, impostazioni_.massimo_aggiornamento,
                          SENZA_LIMITE, impostazioni_.attesa_massima};
  auto r = aggiornamento::scarica(v.url, regole,
                                  [&file](std::string_view pezzo) { return file->scrivi(pezzo); });
  // On any failure from here on, the FileScaricato goes out of scope without being stored in the
  // Voce.
  if (!r) return r;
  if (r = file->completa(); !r) return r;
  // The comment to verify is built from the offered version and the platform.
  const auto commento = commento_di_rilascio(voce.aggiornamento.version, impostazioni_.piattaforma);
  if (r = verifica_file(file->percorso(), v.signature, impostazioni_.chiave_pubblica, commento);
      !r) {
    return r;
  }
  // The file is kept only once its signature holds.
  voce.file.emplace(std::move(*file));
  return {};
}

Esito<void> Aggiornatore::installa_voce(Voce& voce) {
  // An install needs an earlier successful download on the same handle.
  if (!voce.file) return errore("aggiornamento non scaricato");
  auto r = voce.file->installa(impostazioni_.programma);
  // A failed install leaves nothing behind: the next try downloads again.
  voce.file.reset();
  return r;
}

Esito<void> Aggiornatore::scarica(std::uint32_t risorsa) {
  return sulla_voce(risorsa, [this](Voce& v) { return scarica_voce(v); });
}

Esito<void> Aggiornatore::installa(std::uint32_t risorsa) {
  return sulla_voce(risorsa, [this](Voce& v) { return installa_voce(v); });
}

Esito<void> Aggiornatore::scarica_e_installa(std::uint32_t risorsa) {
  return sulla_voce(risorsa, [this](Voce& v) -> Esito<void> {
    // A failed download stops the pair before any install.
    if (auto r = scarica_voce(v); !r) return r;
    return installa_voce(v);
  });
}

Esito<void> Aggiornatore::chiudi(std::uint32_t risorsa) {
  std::shared_ptr<Voce> voce;
  {
    std::lock_guard<std::mutex> l(mutex_);
    auto it = voci_.find(risorsa);
    if (it == voci_.end()) return errore(sconosciuto(risorsa));
    // Removing the handle from the map first makes later calls with this handle fail as unknown.
    voce = std::move(it->second);
    voci_.erase(it);
  }
  // A download still under way finishes first; its file goes with the handle.
  std::lock_guard<std::mutex> l(voce->mutex);
  voce->file.reset();
  return {};
}

}  // namespace velmasta::aggiornamento
