#include "lib/comandi.hpp"

#include <optional>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "lib/comandi_diario.hpp"
#include "lib/comandi_esecuzione.hpp"
#include "lib/comandi_impostazioni.hpp"
#include "lib/comandi_lunghi.hpp"
#include "lib/comandi_scansione.hpp"
#include "lib/comandi_sorveglianza.hpp"
#include "lib/compiti.hpp"
#include "lib/uscita.hpp"
#include "organizer/piano.hpp"
#include "records/impostazioni.hpp"
#include "records/profilo.hpp"
#include "search/file_record.hpp"
#include "search/lettore_indice.hpp"
#include "search/ricerca.hpp"

namespace velmasta::lib {

namespace {

// One declared argument: its key, the reader of its kind, and optionally a faster reader of
// the member's text that gives nothing when the text does not read (the reader of its kind
// then tells why).
template <class T>
struct Argomento {
  std::string_view chiave;
  Esito<T> (*leggi)(const json::Valore&);
  std::optional<T> (*veloce)(std::string_view) = nullptr;
};

template <class T>
Esito<T> leggi_argomento(std::string_view comando, const ArgomentiComando& args,
                         const Argomento<T>& a) {
  auto testo = args.membro(a.chiave);
  if (!testo) {
    return errore(
        json::argomento_non_valido(comando, a.chiave, json::argomento_mancante(comando, a.chiave)));
  }
  if (a.veloce) {
    if (auto v = a.veloce(*testo)) return std::move(*v);
  }
  // The member's text was checked with its message, so it is always one valid value.
  auto valore = json::analizza(*testo);
  Esito<T> letto = valore ? a.leggi(*valore) : Esito<T>(errore(valore.error()));
  if (!letto) return errore(json::argomento_non_valido(comando, a.chiave, letto.error()));
  return letto;
}

// The declared arguments in their order; the first that cannot be read ends the call.
template <class... T>
Esito<std::tuple<T...>> leggi_argomenti(std::string_view comando, const ArgomentiComando& args,
                                        const Argomento<T>&... argomenti) {
  std::tuple<T...> valori;
  std::optional<std::string> fallito;
  auto leggi = [&]<class U>(const Argomento<U>& a, U& destinazione) {
    if (fallito) return;
    auto v = leggi_argomento(comando, args, a);
    if (v) {
      destinazione = std::move(*v);
    } else {
      fallito = std::move(v.error());
    }
  };
  std::apply([&](auto&... destinazioni) { (leggi(argomenti, destinazioni), ...); }, valori);
  if (fallito) return errore(std::move(*fallito));
  return valori;
}

using Avvio = std::function<void(std::string_view nome, const Applicazione& app,
                                 ArgomentiComando args, Rispondi rispondi)>;

enum class Dove { ThreadComandi, ThreadProprio };

// Whether "Esci" waits for the command (one that moves the user's files) until it has answered.
enum class Uscita { NonAttende, Attende };

// A command whose arguments are read and whose body runs on the command thread or on a thread
// of its own, and whose reply is sent from there.
template <class... T>
Avvio comando(Dove dove, Uscita uscita, Risposta (*corpo)(const Applicazione&, const T&...),
              Argomento<T>... argomenti) {
  return [=](std::string_view nome, const Applicazione& app, ArgomentiComando args,
             Rispondi rispondi) {
    std::function<void()> lavoro = [=, args = std::move(args)] {
      // Released after the reply: hundreds of thousands of records take a while to free.
      std::optional<std::tuple<T...>> valori;
      // Ends after the reply has been handed over, and only then lets "Esci" end the program.
      std::optional<ComandoCheSposta> in_corso;
      if (uscita == Uscita::Attende) {
        auto iniziato = ComandoCheSposta::inizia(app);
        if (!iniziato) return consegna(rispondi, errore(USCITA_IN_CORSO));
        in_corso.emplace(std::move(*iniziato));
      }
      consegna(rispondi, protetto([&]() -> Risposta {
                 auto letti = leggi_argomenti(nome, args, argomenti...);
                 if (!letti) return errore(std::move(letti.error()));
                 valori = std::move(*letti);
                 return std::apply([&](const T&... v) { return corpo(app, v...); }, *valori);
               }));
    };
    if (dove == Dove::ThreadComandi) return accoda_sul_thread_comandi(std::move(lavoro));
    if (auto avviato = avvia_compito(std::move(lavoro)); !avviato) {
      consegna(rispondi, errore(avviato.error()));
    }
  };
}

template <class... T>
Avvio breve(Risposta (*corpo)(const Applicazione&, const T&...), Argomento<T>... argomenti) {
  return comando(Dove::ThreadComandi, Uscita::NonAttende, corpo, argomenti...);
}

// The run of a plan and the undo: on the command thread, and waited for by "Esci".
template <class... T>
Avvio che_sposta(Risposta (*corpo)(const Applicazione&, const T&...), Argomento<T>... argomenti) {
  return comando(Dove::ThreadComandi, Uscita::Attende, corpo, argomenti...);
}

template <class... T>
Avvio lungo(Risposta (*corpo)(const Applicazione&, const T&...), Argomento<T>... argomenti) {
  return comando(Dove::ThreadProprio, Uscita::NonAttende, corpo, argomenti...);
}

const Argomento<bool> ATTIVE{"attive", json::come_bool};
const Argomento<bool> ATTIVA{"attiva", json::come_bool};
const Argomento<std::string> PATH{"path", json::come_testo};
const Argomento<records::ProfiloUtente> PROFILE{"profile", records::deserializza_profilo_valore};
const Argomento<organizer::PianoVelmasto> PLAN{"plan", organizer::deserializza_piano_valore};

const std::unordered_map<std::string_view, Avvio>& tabella() {
  static const auto* t = new std::unordered_map<std::string_view, Avvio>{
      {"carica_impostazioni", breve(carica_impostazioni)},
      {"salva_cartelle",
       breve(salva_cartelle,
             Argomento<records::Impostazioni>{"impostazioni", records::impostazioni_da_json})},
      {"stato_notifiche", breve(stato_notifiche)},
      {"imposta_notifiche", breve(imposta_notifiche, ATTIVE)},
      {"stato_sorveglianza", breve(stato_sorveglianza)},
      {"cambia_sorveglianza", breve(cambia_sorveglianza, ATTIVA)},
      {"stato_sorveglianza_reale", breve(stato_sorveglianza_reale)},
      {"load_profile", breve(load_profile)},
      {"save_profile", breve(save_profile, PROFILE)},
      {"onboarding_completo", breve(onboarding_completo)},
      {"abilita_autostart", breve(abilita_autostart)},
      {"disabilita_autostart", breve(disabilita_autostart)},
      {"stato_autostart", breve(stato_autostart)},
      {"scan_paths",
       breve(scan_paths, Argomento<std::vector<std::string>>{"roots", json::come_lista_testi})},
      {"scan_ambito", breve(scan_ambito)},
      {"list_drives", breve(list_drives)},
      {"save_index", breve(save_index,
                           Argomento<std::vector<search::FileRecord>>{
                               "files", search::deserializza_lista_file_record_valore,
                               search::leggi_lista_file_record})},
      {"build_plan", lungo(corpo_build_plan, PROFILE)},
      {"save_plan", breve(save_plan, PLAN)},
      {"esegui_piano", che_sposta(esegui_piano, PLAN)},
      {"annulla_ultimo", che_sposta(annulla_ultimo)},
      {"esegui_incrementale", lungo(corpo_esegui_incrementale)},
      {"stato_diario", breve(stato_diario)},
      {"storico_movimenti", breve(storico_movimenti)},
      {"estensioni_non_sistemate", breve(estensioni_non_sistemate)},
      {"cerca_file",
       breve(cerca_file, Argomento<std::string>{"query", json::come_testo},
             Argomento<search::FiltriRicerca>{"filtri", search::leggi_filtri_ricerca})},
      {"stato_indice_ricerca", breve(stato_indice_ricerca)},
      {"aggiorna_indice_ricerca",
       [](std::string_view, const Applicazione& app, ArgomentiComando, Rispondi rispondi) {
         avvia_aggiorna_indice_ricerca(app, std::move(rispondi));
       }},
      {"apri_file", breve(apri_file, PATH)},
      {"rivela_in_cartella", breve(rivela_in_cartella, PATH)},
      {"apri_sito_quorlex", breve(apri_sito_quorlex)},
  };
  return *t;
}

}  // namespace

bool gestisci_comando(const Applicazione& app, const std::string& nome, ArgomentiComando args,
                      Rispondi rispondi) {
  const auto& t = tabella();
  auto it = t.find(nome);
  if (it == t.end()) return false;
  it->second(it->first, app, std::move(args), std::move(rispondi));
  return true;
}

}  // namespace velmasta::lib
