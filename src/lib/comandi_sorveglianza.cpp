/*
 * Builds the reply that tells whether the folder watch is really running and, when it is not,
 * gives a reason for the user. stato_sorveglianza_reale reads the data folder and the settings,
 * then takes the watch state's mutex. Under that lock it either marks the watch active, noting any
 * folders it cannot reach, or, when the settings ask for a watch that is not running, lets
 * perche_ferma pick the first reason that applies. The reasons are fixed texts, except the
 * unreachable one, which names the folders. The state is serialized after the lock is released.
 */
#include "lib/comandi_sorveglianza.hpp"

#include <mutex>
#include <variant>

#include "organizer/routine_shell.hpp"
#include "platform/file.hpp"
#include "records/destinazione.hpp"
#include "records/impostazioni.hpp"
#include "sorveglianza/avvio.hpp"
#include "sorveglianza/stato.hpp"

namespace velmasta::lib {

namespace {

constexpr const char* TUTTO_IL_PC =
    "Non disponibile quando sorvegli tutto il PC: i file nuovi vengono sistemati all'accensione. "
    "Per averla in tempo reale, in «Cartelle» scegli le cartelle da tenere d'occhio invece di "
    "tutto il PC.";
constexpr const char* NESSUNA_CARTELLA =
    "Non c'è nessuna cartella da tenere d'occhio: aprila in «Cartelle» e scegli almeno una "
    "cartella dove arrivano i tuoi file, per esempio Download o Desktop.";
constexpr const char* SOVRAPPOSTE =
    "Le cartelle scelte si sovrappongono alla cartella di destinazione: apri «Cartelle» e salva "
    "di nuovo, ti dirà quale correggere.";
constexpr const char* PRIMA_CONFIGURAZIONE =
    "Mi manca ancora la prima configurazione: completa l'intervista e il primo velmasto, poi "
    "comincio a sistemare i file appena arrivano.";
constexpr const char* DESTINAZIONE_CAMBIATA =
    "La cartella dove metto i file è cambiata dopo la configurazione: rifai la configurazione, "
    "oppure rimetti in «Cartelle» la destinazione di prima.";
constexpr const char* NON_IN_CORSO =
    "È accesa ma in questo momento non sta girando. Chiudi e riapri Velmasta; se le cartelle che "
    "tengo d'occhio stanno su un disco esterno o una chiavetta, controlla prima che sia "
    "collegato.";

// Joins the formatted folder names with ", " into one message: two entries A and B give "...
// tranne A, B: ...".
std::string non_raggiungibili(const std::vector<std::filesystem::path>& cartelle) {
  std::string elenco;
  for (const auto& c : organizer::formatta_elenco(cartelle)) {
    if (!elenco.empty()) elenco += ", ";
    elenco += c;
  }
  return "Sto tenendo d'occhio le tue cartelle, tranne " + elenco +
         ": non riesco a raggiungerle. Se stanno su un disco esterno, ricollegalo e riapri "
         "Velmasta.";
}

// Why a watch that is switched on does not run; read under the watch's lock, so that the
// answer describes one moment.
std::string perche_ferma(const Applicazione& app, const std::filesystem::path& dati,
                         const records::Impostazioni& imp) {
  // The desktop folder is asked for only when the application provides the callback; without it
  // both the overlap check and the prerequisites see no desktop.
  std::optional<std::filesystem::path> desktop;
  if (app.cartella_desktop) desktop = app.cartella_desktop();
  std::optional<std::string> testo_desktop;
  if (desktop) testo_desktop = fs::testo_percorso(*desktop);
  // Computed up front but consulted only when every earlier check has passed.
  auto conflitto = records::verifica_destinazione_reale(imp.sorgenti, imp.destinazione,
                                                        testo_desktop, imp.tutto_il_pc);
  bool con_sorgenti = !organizer::raccogli_cartelle_valide(imp.sorgenti).empty();
  // Codes 1 to 3 each select a fixed text below; any other code falls through to the remaining
  // checks.
  auto codice = sorveglianza::controlla_prerequisiti_sorveglianza(dati, desktop);
  // The order sets priority: whole-PC mode wins over everything, so tutto_il_pc with codice 1
  // still returns TUTTO_IL_PC; then the codes, then missing sources, then the overlap.
  if (imp.tutto_il_pc) return TUTTO_IL_PC;
  if (codice == 1) return PRIMA_CONFIGURAZIONE;
  if (codice == 2) return DESTINAZIONE_CAMBIATA;
  if (codice == 3) return SOVRAPPOSTE;
  if (!con_sorgenti) return NESSUNA_CARTELLA;
  // With no overlap the settings are consistent, so the watch has simply stopped; any other result
  // of the check reports overlapping folders.
  if (std::holds_alternative<records::Nessuno>(conflitto)) return NON_IN_CORSO;
  return SOVRAPPOSTE;
}

}  // namespace

// A failure to find the data folder or to read the settings becomes the error reply; nothing else
// is reported then.
Risposta stato_sorveglianza_reale(const Applicazione& app) {
  auto dati = app.cartella_dati();
  if (!dati) return errore(dati.error());
  auto imp = records::leggi_impostazioni(*dati);
  if (!imp) return errore(imp.error());
  organizer::StatoSorveglianzaReale stato;
  {
    auto s = sorveglianza::stato_sorveglianza(app);
    // The lock covers both the running check and the reason, so the reported state describes one
    // moment.
    std::lock_guard blocco(s->mutex);
    if (s->sorveglianza) {
      stato.attiva = true;
      // The list as the watch sees it now: it grows when a source is lost.
      if (auto perse = s->sorveglianza->non_raggiungibili(); !perse.empty()) {
        stato.motivo = non_raggiungibili(perse);
      }
    } else if (imp->sorveglianza) {
      stato.motivo = perche_ferma(app, *dati, *imp);
    }
  }
  return organizer::serializza_stato_sorveglianza_reale(stato);
}

}  // namespace velmasta::lib
