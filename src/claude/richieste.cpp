/*
 * Builds the three model requests and reads their answers. Messages come from fixed Italian
 * templates filled by riempi, and each Strumento pairs a model, a system prompt, a tool name and
 * description, a JSON schema and a token limit. Answers are read leniently: raccogli walks the
 * tool input's list and keeps only the elements that its reader accepts. ClienteClaude's three
 * operations chain the pieces together (build the message and tool, call the service through the
 * assistant helpers, read the result) and fail only when the call itself fails.
 */
#include "claude/richieste.hpp"

#include <algorithm>
#include <string_view>

#include "base/unicode.hpp"
#include "claude/base64.hpp"

namespace velmasta::claude {

namespace {

constexpr std::string_view MODELLO_STRUTTURA = "claude-sonnet-5";
constexpr std::string_view MODELLO_NOMI = "claude-haiku-4-5";
// Caps how many extension counts go into the structure message; any pairs past this one are left
// out.
constexpr std::size_t ESTENSIONI_NEL_MESSAGGIO = 20;

// Fills each "{}" of the template in turn; the inserted texts are not scanned again.
std::string riempi(std::string_view modello, std::initializer_list<std::string_view> valori) {
  // Placeholders are matched left to right. Once the values run out, any further "{}" is copied
  // literally, and a lone "{" or "}" is copied as is. riempi("{}:{}", {"pdf", "3"}) gives "pdf:3".
  std::string out;
  auto valore = valori.begin();
  for (std::size_t i = 0; i < modello.size(); ++i) {
    if (modello.compare(i, 2, "{}") == 0 && valore != valori.end()) {
      out += *valore++;
      // Skips the "}" of the placeholder just replaced.
      ++i;
    } else {
      out += modello[i];
    }
  }
  return out;
}

// An empty list gives an empty string, and a single element gives that element with no separator.
std::string unisci(const std::vector<std::string>& testi, std::string_view separatore) {
  std::string out;
  for (std::size_t i = 0; i < testi.size(); ++i) {
    if (i > 0) out += separatore;
    out += testi[i];
  }
  return out;
}

// An object schema whose one required member `chiave` is a list of objects.
json::Valore schema_lista(std::string_view chiave, json::Valore proprieta,
                          std::vector<std::string> richiesti) {
  // Closing each item with additionalProperties false keeps the model's list elements to the
  // listed members only.
  json::Valore elemento{{"type", "object"},
                        {"properties", std::move(proprieta)},
                        {"required", std::move(richiesti)},
                        {"additionalProperties", false}};
  json::Valore lista{{"type", "array"}, {"items", std::move(elemento)}};
  return json::Valore{{"type", "object"},
                      {"properties", {{chiave, std::move(lista)}}},
                      {"required", {chiave}},
                      {"additionalProperties", false}};
}

// A shared schema fragment for string members, copied into each schema that uses it.
const json::Valore STRINGA{{"type", "string"}};

// The member when it is a JSON string.
const std::string* stringa(const json::Valore& oggetto, std::string_view chiave) {
  // The pointer refers into oggetto and is valid only while that JSON value lives.
  if (!oggetto.is_object()) return nullptr;
  auto it = oggetto.find(chiave);
  if (it == oggetto.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

std::string stringa_o_vuota(const json::Valore& oggetto, std::string_view chiave) {
  const std::string* s = stringa(oggetto, chiave);
  return s != nullptr ? *s : std::string();
}

// The elements of the input's list `chiave`, each read by `leggi`; a missing list is empty.
template <class T, class Lettore>
std::vector<T> raccogli(const json::Valore& input, std::string_view chiave, Lettore leggi) {
  // A non-object input and a member that is missing or not an array both give an empty vector. The
  // elements that are kept stay in the answer's order.
  std::vector<T> out;
  if (!input.is_object()) return out;
  auto lista = input.find(chiave);
  if (lista == input.end() || !lista->is_array()) return out;
  for (const auto& elemento : *lista) {
    if (auto letto = leggi(elemento)) out.push_back(std::move(*letto));
  }
  return out;
}

BloccoContenuto blocco_anteprima(const std::optional<contenuto::Anteprima>& anteprima) {
  // A file without a preview still gets a block, so the header-and-preview pairing in the message
  // always holds.
  if (!anteprima) return Testo{"(nessuna anteprima disponibile: decidi dal nome)"};
  if (const auto* t = std::get_if<contenuto::Testo>(&*anteprima)) {
    return Testo{riempi("contenuto:\n{}", {t->testo})};
  }
  const auto& i = std::get<contenuto::Immagine>(*anteprima);
  // Image bytes are sent base64-encoded together with their media type; text previews get a
  // "contenuto:" label.
  return Immagine{i.media_type, codifica_base64(i.dati)};
}

}  // namespace

std::string formatta_conteggi_estensioni(
    const std::vector<std::pair<std::string, std::uint64_t>>& estensioni) {
  std::vector<std::string> voci;
  // Takes the pairs in the order given, with no sorting: 25 pairs give 20 entries such as
  // "pdf:12".
  const auto quante = std::min(estensioni.size(), ESTENSIONI_NEL_MESSAGGIO);
  for (std::size_t i = 0; i < quante; ++i) {
    voci.push_back(riempi("{}:{}", {estensioni[i].first, std::to_string(estensioni[i].second)}));
  }
  return unisci(voci, ", ");
}

std::string formatta_righe_file(const std::vector<search::FileRecord>& file) {
  std::vector<std::string> righe;
  for (const auto& f : file) {
    // The leading "{" is not followed by "}", so it stays literal. A record "a/b.txt" gives {path:
    // "a/b.txt", nome: "b.txt", tipo: "txt"}.
    righe.push_back(
        riempi("{path: \"{}\", nome: \"{}\", tipo: \"{}\"}", {f.path, f.name, f.extension}));
  }
  return unisci(righe, "\n");
}

std::string messaggio_struttura(const records::ProfiloUtente& profilo,
                                const RiassuntoFile& riassunto) {
  // The five placeholders are filled in order: the profile, the total, the extension counts, the
  // folders and the sample names.
  return riempi(
      "Profilo utente:\n{}\n\nRiassunto dei file (solo metadati):\n- totale: {}\n- estensioni "
      "(tipo:conteggio): {}\n- cartelle presenti: {}\n- campione di nomi file: {}\n\nProgetta UNA "
      "struttura di cartelle su misura per questo utente. Usa percorsi relativi con '/' (es. "
      "'Clienti/Acme/Fatture'). Rispondi solo tramite lo strumento.",
      {records::descrivi_profilo(profilo), std::to_string(riassunto.totale),
       formatta_conteggi_estensioni(riassunto.estensioni), unisci(riassunto.cartelle, ", "),
       unisci(riassunto.nomi, ", ")});
}

std::string messaggio_assegnazione(const records::ProfiloUtente& profilo,
                                   const std::vector<std::string>& cartelle,
                                   const std::vector<search::FileRecord>& file) {
  return riempi(
      "Profilo utente:\n{}\n\nStruttura di cartelle DISPONIBILE (usa solo queste, esatte):\n{}\n\n"
      "File da assegnare (metadati):\n{}\n\nPer ogni file: se il NOME basta a collocarlo, metti "
      "'destinazione' a UNA delle cartelle disponibili. Se il nome NON basta, metti "
      "'serve_contenuto': true (NON assegnare a caso). Riporta il 'path' esatto ricevuto. "
      "Rispondi solo tramite lo strumento.",
      {records::descrivi_profilo(profilo), unisci(cartelle, "\n"), formatta_righe_file(file)});
}

std::vector<BloccoContenuto> blocchi_contenuto(const records::ProfiloUtente& profilo,
                                               const std::vector<std::string>& cartelle,
                                               const std::vector<FileConAnteprima>& file) {
  std::vector<BloccoContenuto> blocchi;
  // The instructions and the current folders come first, once, ahead of any file block.
  blocchi.push_back(Testo{riempi(
      "Profilo utente:\n{}\n\nStruttura di cartelle ATTUALE:\n{}\n\nPer ciascun file qui sotto "
      "(con la sua anteprima/immagine) assegna 'destinazione' a UNA cartella. Preferisci SEMPRE "
      "una cartella esistente adatta, anche se il nome è leggermente diverso. Crea una cartella "
      "NUOVA (path sotto la destinazione) SOLO se nessuna esistente è appropriata. Riporta il "
      "'path' esatto del file. Rispondi solo tramite lo strumento.",
      {records::descrivi_profilo(profilo), unisci(cartelle, "\n")})});
  for (const auto& f : file) {
    blocchi.push_back(Testo{riempi("FILE path=\"{}\" nome=\"{}\" tipo=\"{}\":",
                                   {f.file.path, f.file.name, f.file.extension})});
    blocchi.push_back(blocco_anteprima(f.anteprima));
  }
  return blocchi;
}

// The structure request expects a list "cartelle" in which each element requires both "percorso"
// and "descrizione", with a 4096-token limit.
Strumento strumento_progetta_struttura() {
  return {MODELLO_STRUTTURA,
          "Sei un assistente che progetta strutture di cartelle chiare e coerenti col modo di "
          "lavorare dell'utente.",
          "progetta_struttura",
          "Restituisce la struttura di cartelle proposta.",
          schema_lista("cartelle", {{"percorso", STRINGA}, {"descrizione", STRINGA}},
                       {"percorso", "descrizione"}),
          4096};
}

// Only "path" is required, so an element may instead ask for the content through
// "serve_contenuto"; the token limit is 8000.
Strumento strumento_assegna_file() {
  return {MODELLO_NOMI,
          "Assegni ogni file a una cartella esistente. Non inventare cartelle nuove.",
          "assegna_file",
          "Restituisce la destinazione di ogni file.",
          schema_lista("assegnazioni",
                       {{"path", STRINGA},
                        {"destinazione", STRINGA},
                        {"serve_contenuto", {{"type", "boolean"}}},
                        {"motivo", STRINGA}},
                       {"path"}),
          8000};
}

// Here "destinazione" is required as well, since this is the step where the content has already
// been read.
Strumento strumento_assegna_contenuto() {
  return {MODELLO_STRUTTURA,
          "Assegni ogni file a una cartella (esistente o nuova adatta). Non lasciare file senza "
          "destinazione.",
          "assegna_contenuto",
          "Restituisce la destinazione di ogni file letto.",
          schema_lista("assegnazioni",
                       {{"path", STRINGA}, {"destinazione", STRINGA}, {"motivo", STRINGA}},
                       {"path", "destinazione"}),
          8000};
}

std::optional<std::string> estrai_percorsi_cartelle(const json::Valore& elemento) {
  const std::string* percorso = stringa(elemento, "percorso");
  // Elements with a missing, non-string or blank path are dropped.
  if (percorso == nullptr || unicode::vuoto_o_bianco(*percorso)) return std::nullopt;
  return *percorso;
}

std::vector<std::string> raccogli_percorsi_struttura(const json::Valore& input) {
  return raccogli<std::string>(input, "cartelle", estrai_percorsi_cartelle);
}

// An element with no string path is dropped, because the result could not be matched to a file.
std::optional<EsitoAssegnazione> valuta_assegnazione_file(const json::Valore& elemento) {
  const std::string* path = stringa(elemento, "path");
  if (path == nullptr) return std::nullopt;
  auto serve = elemento.find("serve_contenuto");
  // When "serve_contenuto" is true it wins over any destination that was also given. Reaching this
  // point means stringa found a path, so elemento is an object and find is valid on it.
  if (serve != elemento.end() && serve->is_boolean() && serve->get<bool>()) {
    return DaLeggere{*path};
  }
  std::string destinazione = stringa_o_vuota(elemento, "destinazione");
  // A missing or blank destination sends the file to content reading instead of dropping it:
  // {"path":"x.pdf"} gives DaLeggere{"x.pdf"}.
  if (unicode::vuoto_o_bianco(destinazione)) return DaLeggere{*path};
  return Assegnato{*path, std::move(destinazione), stringa_o_vuota(elemento, "motivo")};
}

std::vector<EsitoAssegnazione> raccogli_assegnazioni_nome(const json::Valore& input) {
  return raccogli<EsitoAssegnazione>(input, "assegnazioni", valuta_assegnazione_file);
}

std::optional<AssegnazioneContenuto> estrai_assegnazioni_contenuto(const json::Valore& elemento) {
  const std::string* path = stringa(elemento, "path");
  const std::string* destinazione = stringa(elemento, "destinazione");
  // Both members must be strings and the destination must not be blank, otherwise the element is
  // dropped; "motivo" is optional and defaults to empty.
  if (path == nullptr || destinazione == nullptr || unicode::vuoto_o_bianco(*destinazione)) {
    return std::nullopt;
  }
  return AssegnazioneContenuto{*path, *destinazione, stringa_o_vuota(elemento, "motivo")};
}

std::vector<AssegnazioneContenuto> raccogli_assegnazioni_contenuto(const json::Valore& input) {
  return raccogli<AssegnazioneContenuto>(input, "assegnazioni", estrai_assegnazioni_contenuto);
}

// Each operation: one request, then the reading of its tool input.
Esito<std::vector<std::string>> ClienteClaude::progetta_struttura(
    const records::ProfiloUtente& profilo, const RiassuntoFile& riassunto) {
  // Only a failure of the call is an error here; an answer of the wrong shape gives an empty or
  // shorter list.
  auto input = chiama_strumento_testo(*this, strumento_progetta_struttura(),
                                      messaggio_struttura(profilo, riassunto));
  if (!input) return errore(input.error());
  return raccogli_percorsi_struttura(*input);
}

Esito<std::vector<EsitoAssegnazione>> ClienteClaude::assegna_file(
    const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
    const std::vector<search::FileRecord>& file) {
  auto input = chiama_strumento_testo(*this, strumento_assegna_file(),
                                      messaggio_assegnazione(profilo, cartelle, file));
  if (!input) return errore(input.error());
  return raccogli_assegnazioni_nome(*input);
}

Esito<std::vector<AssegnazioneContenuto>> ClienteClaude::assegna_contenuto(
    const records::ProfiloUtente& profilo, const std::vector<std::string>& cartelle,
    const std::vector<FileConAnteprima>& file) {
  // The content request goes out as mixed text and image blocks rather than a single message
  // string.
  auto input = chiama_strumento_blocchi(*this, strumento_assegna_contenuto(),
                                        blocchi_contenuto(profilo, cartelle, file));
  if (!input) return errore(input.error());
  return raccogli_assegnazioni_contenuto(*input);
}

}  // namespace velmasta::claude
