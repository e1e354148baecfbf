/*
 * Downloads over HTTPS with libcurl, following redirects itself so that each address can be
 * checked first. scarica sets up one easy handle and a Trasferimento that its three callbacks
 * share through their user pointer. su_corpo counts and forwards the body, su_intestazione and
 * su_corpo record when the last byte arrived, and su_avanzamento aborts a stalled transfer. Each
 * pass of the loop checks the address, sets the time left overall and performs one request. It
 * then succeeds on a 2xx, follows a 3xx location or fails, and an error recorded by a callback
 * takes precedence over libcurl's own code. scarica_testo gathers the body into one string.
 */
#include "aggiornamento/rete.hpp"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace velmasta::aggiornamento {

namespace {

void prepara_libreria() {
  static std::once_flag fatto;
  // call_once runs the global initialisation once, even when several threads start downloads; its
  // result is not checked.
  std::call_once(fatto, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ChiudiUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct ChiudiFacile {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

// curl_url_get allocates the text, which is copied and then freed with curl_free; a missing part
// gives nullopt.
std::optional<std::string> parte(CURLU* u, CURLUPart quale) {
  char* testo = nullptr;
  if (curl_url_get(u, quale, &testo, 0) != CURLUE_OK) return std::nullopt;
  std::string out(testo);
  curl_free(testo);
  return out;
}

using Orologio = std::chrono::steady_clock;

// Lives on scarica's stack; the callbacks reach it through the pointer given as their user data.
struct Trasferimento {
  CURL* easy = nullptr;
  const RegoleRete* regole = nullptr;
  const Ricevitore* ricevi = nullptr;
  // The body of the answer under way, and when its last byte (or the request) went by.
  std::uint64_t ricevuti = 0;
  Orologio::time_point ultimo_byte;
  // Set by the progress callback, so that after curl_easy_perform fails a stall can be told apart
  // from other errors.
  bool fermo = false;
  // The message from a callback that stopped the transfer, such as a size limit or an error from
  // ricevi.
  std::optional<std::string> errore;

  // Called before each request, so the size limit applies to each body on its own and a server
  // silent from the very start still counts as stalled.
  void nuova_risposta() {
    ricevuti = 0;
    ultimo_byte = Orologio::now();
  }
};

std::string troppo_grande(std::uint64_t massimo) {
  return "risposta più grande di " + std::to_string(massimo) + " byte";
}

std::string millisecondi(std::chrono::milliseconds t) { return std::to_string(t.count()) + " ms"; }

bool risposta_buona(CURL* easy) {
  long stato = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &stato);
  // Integer division takes the status class: 204 gives 2 and 301 gives 3.
  return stato / 100 == 2;
}

// Every body is counted, those of redirects and error answers too: a server that never ends
// one would otherwise hold the transfer for ever.
size_t su_corpo(char* dati, size_t dimensione, size_t quanti, void* utente) {
  auto* t = static_cast<Trasferimento*>(utente);
  const size_t n = dimensione * quanti;
  t->ultimo_byte = Orologio::now();
  const bool buona = risposta_buona(t->easy);
  // The limit is chosen per answer: massimo_byte for a 2xx body, MASSIMO_ALTRE_RISPOSTE (1 MiB)
  // for any other.
  const std::uint64_t massimo = buona ? t->regole->massimo_byte : MASSIMO_ALTRE_RISPOSTE;
  t->ricevuti += n;
  if (t->ricevuti > massimo) {
    t->errore = troppo_grande(massimo);
    // Returning CURL_WRITEFUNC_ERROR makes curl_easy_perform fail, and scarica then reports
    // t->errore rather than libcurl's message.
    return CURL_WRITEFUNC_ERROR;
  }
  // The bodies of redirects and error answers are not the file.
  if (!buona) return n;
  if (auto r = (*t->ricevi)(std::string_view(dati, n)); !r) {
    t->errore = r.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

size_t su_intestazione(char*, size_t dimensione, size_t quanti, void* utente) {
  static_cast<Trasferimento*>(utente)->ultimo_byte = Orologio::now();
  return dimensione * quanti;
}

// Called about once a second at least, also while nothing arrives. The library's low-speed
// limit would serve for a stall, but only in whole seconds and averaged over several.
int su_avanzamento(void* utente, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Trasferimento*>(utente);
  // With the default 30000 ms, a last byte 30.5 s ago sets fermo, and the nonzero return aborts
  // the transfer.
  t->fermo = Orologio::now() - t->ultimo_byte > t->regole->attesa_massima;
  return t->fermo ? 1 : 0;
}

// Returns the scheme and puts the host in *ospite; an unparsable URL gives nullopt and leaves
// *ospite as it was.
std::optional<std::string> schema_e_ospite(std::string_view url, std::string* ospite) {
  std::unique_ptr<CURLU, ChiudiUrl> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  *ospite = parte(u.get(), CURLUPART_HOST).value_or("");
  return parte(u.get(), CURLUPART_SCHEME);
}

}  // namespace

bool indirizzo_locale(std::string_view url) {
  std::string ospite;
  auto schema = schema_e_ospite(url, &ospite);
  // A nullopt scheme equals neither string, so an unparsable address is never local.
  return (schema == "http" || schema == "https") && ospite == "127.0.0.1";
}

bool indirizzo_ammesso(std::string_view url, const RegoleRete& regole) {
  std::string ospite;
  auto schema = schema_e_ospite(url, &ospite);
  return schema == "https" || (regole.http_locale && schema == "http" && ospite == "127.0.0.1");
}

Esito<void> scarica(const std::string& url, const RegoleRete& regole, const Ricevitore& ricevi) {
  prepara_libreria();
  std::unique_ptr<CURL, ChiudiFacile> facile(curl_easy_init());
  if (!facile) return errore("impossibile avviare il client HTTP");
  CURL* e = facile.get();
  Trasferimento t;
  t.easy = e;
  t.regole = &regole;
  t.ricevi = &ricevi;
  // Must outlive every curl_easy_perform on the handle, which it does by living in this scope.
  char buffer[CURL_ERROR_SIZE] = {};
  // Restricts the protocols inside libcurl as well, matching the check that indirizzo_ammesso
  // makes before each request.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, regole.http_locale ? "http,https" : "https");
  // Redirects are followed here, one by one, so that every address is checked first.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from using signals for its timeouts, which matters when the program has several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, buffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  // Lets libcurl refuse an answer whose declared length already exceeds the cap; su_corpo still
  // counts the bytes that actually arrive.
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(regole.massimo_byte));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, su_corpo);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, su_intestazione);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &t);
  // Progress must be enabled, or su_avanzamento is never called and stalls go unnoticed.
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, su_avanzamento);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);

  const bool a_tempo = regole.tempo_massimo != SENZA_LIMITE;
  const auto scadenza = Orologio::now() + regole.tempo_massimo;
  const std::string fuori_tempo =
      "nessuna risposta entro " + millisecondi(regole.tempo_massimo) + " da " + url;
  std::string attuale = url;
  for (int rinvii = 0;; ++rinvii) {
    if (!indirizzo_ammesso(attuale, regole)) return errore("indirizzo non ammesso: " + attuale);
    if (a_tempo) {
      // Rounded up so that 1500.2 ms left becomes 1501 rather than being cut down; a value of zero
      // would mean no timeout to libcurl, hence the check just below.
      const auto resta = std::chrono::ceil<std::chrono::milliseconds>(scadenza - Orologio::now());
      if (resta.count() <= 0) return errore(fuori_tempo);
      curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(resta.count()));
    }
    curl_easy_setopt(e, CURLOPT_URL, attuale.c_str());
    // Cleared so that a message left from an earlier request is not reported for this one.
    buffer[0] = '\0';
    t.nuova_risposta();
    if (CURLcode c = curl_easy_perform(e); c != CURLE_OK) {
      // A callback's own message is the most specific cause, so it is reported before libcurl's
      // code.
      if (t.errore) return errore(*t.errore);
      if (t.fermo) {
        return errore("nessun byte ricevuto per " + millisecondi(regole.attesa_massima) + " da " +
                      attuale);
      }
      if (c == CURLE_FILESIZE_EXCEEDED) return errore(troppo_grande(regole.massimo_byte));
      // The library keeps time by a clock of its own, which may run a hair apart from ours.
      if (c == CURLE_OPERATION_TIMEDOUT && a_tempo) return errore(fuori_tempo);
      return errore(buffer[0] != '\0' ? std::string(buffer) : curl_easy_strerror(c));
    }
    long stato = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &stato);
    // Success only when the final answer is 2xx; its body has already gone to ricevi piece by
    // piece.
    if (stato / 100 == 2) return {};
    char* prossimo = nullptr;
    // libcurl gives the redirect target even though following is off; it is null when there is no
    // usable location.
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &prossimo);
    if (stato / 100 != 3 || prossimo == nullptr) {
      return errore("risposta HTTP " + std::to_string(stato) + " da " + attuale);
    }
    // rinvii counts redirects already followed, so with RINVII_MASSIMI at 5, five redirects are
    // followed and the sixth is refused, after six requests in all.
    if (rinvii == RINVII_MASSIMI) return errore("troppi rinvii da " + url);
    // The new address goes through indirizzo_ammesso at the top of the next pass.
    attuale = prossimo;
  }
}

Esito<std::string> scarica_testo(const std::string& url, const RegoleRete& regole) {
  std::string corpo;
  // The string grows to at most massimo_byte, since su_corpo stops the transfer beyond that.
  auto r = scarica(url, regole, [&corpo](std::string_view pezzo) -> Esito<void> {
    corpo.append(pezzo);
    return {};
  });
  if (!r) return errore(r.error());
  return corpo;
}

}  // namespace velmasta::aggiornamento
