/*
 * Runs one blocking HTTP POST at a time with libcurl. A single multi handle, kept for the client's
 * life, drives each request's easy handle. The header callback marks the end of the final response
 * head, which moves the time-out from the head limit to the body limit. The body callback gathers
 * data into CorpoABlocchi up to CORPO_MASSIMO. After the transfer the handle is always removed
 * from the engine. With no head the call fails; once a head has arrived, any later trouble is
 * reported in errore_corpo beside the status.
 */
#include "claude/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace velmasta::claude {

namespace {

using Orologio = std::chrono::steady_clock;

// The global libcurl setup runs once per process, even when several clients are built from
// different threads.
void prepara_libreria() {
  static std::once_flag fatto;
  std::call_once(fatto, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void chiudi_motore(void* m) {
  if (m != nullptr) curl_multi_cleanup(static_cast<CURLM*>(m));
}

// A header value may hold no control character but the tab: anything else could end the
// header line and start another.
bool valore_valido(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\t') || b == 0x7F;
  });
}

// The body in blocks of a fixed size: growing it never holds two copies of what was read, and
// joining the blocks frees each one as it is copied.
class CorpoABlocchi {
 public:
  // False, and nothing kept, once the body would pass CORPO_MASSIMO.
  bool aggiungi(const char* dati, std::size_t n) {
    // The test is written as a subtraction so it cannot overflow. With totale_ at CORPO_MASSIMO -
    // 10 and n = 20 it refuses, and totale_ stays unchanged.
    if (n > CORPO_MASSIMO - totale_) return false;
    totale_ += n;
    while (n > 0) {
      // A new block is opened only when the last one is full. Appending 2.5 MiB to an empty body
      // gives blocks of 1, 1 and 0.5 MiB.
      if (blocchi_.empty() || blocchi_.back().size() == BLOCCO) {
        blocchi_.emplace_back().reserve(BLOCCO);
      }
      std::string& b = blocchi_.back();
      std::size_t parte = std::min(n, BLOCCO - b.size());
      b.append(dati, parte);
      dati += parte;
      n -= parte;
    }
    return true;
  }

  // Callable only on an rvalue, because it empties the blocks. The output is reserved at totale_
  // up front, so it is never reallocated while growing.
  std::string unisci() && {
    std::string out;
    out.reserve(totale_);
    for (auto& b : blocchi_) {
      out += b;
      // Swapping with an empty string releases the block's memory right away, whereas clear()
      // would keep its capacity.
      std::string().swap(b);
    }
    return out;
  }

 private:
  static constexpr std::size_t BLOCCO = std::size_t{1} << 20;
  std::vector<std::string> blocchi_;
  std::size_t totale_ = 0;
};

// State shared by the two callbacks of one transfer. It lives on invia_post's stack and is reached
// through the callbacks' user pointer.
struct Scambio {
  CURL* easy = nullptr;
  CorpoABlocchi corpo;
  bool testa_arrivata = false;
  bool troppo_grande = false;
  Orologio::time_point fine_testa;
};

size_t su_intestazione(char* dati, size_t dimensione, size_t quanti, void* utente) {
  auto* s = static_cast<Scambio*>(utente);
  std::string_view riga(dati, dimensione * quanti);
  // A bare line ends a response head. fine_testa records when the final head ended, and the body
  // deadline is measured from it.
  if (riga == "\r\n" || riga == "\n") {
    long stato = 0;
    curl_easy_getinfo(s->easy, CURLINFO_RESPONSE_CODE, &stato);
    // An interim 1xx head is followed by the real one.
    if (stato / 100 != 1) {
      s->testa_arrivata = true;
      s->fine_testa = Orologio::now();
    }
  }
  return dimensione * quanti;
}

size_t su_corpo(char* dati, size_t dimensione, size_t quanti, void* utente) {
  auto* s = static_cast<Scambio*>(utente);
  const size_t n = dimensione * quanti;
  if (!s->corpo.aggiungi(dati, n)) {
    // A short count makes the transfer stop here.
    s->troppo_grande = true;
    // Releases the blocks gathered so far, along with the flag that lets invia_post report the
    // size error.
    s->corpo = {};
    return 0;
  }
  return n;
}

struct Lista {
  curl_slist* testa = nullptr;
  ~Lista() { curl_slist_free_all(testa); }
  bool aggiungi(const std::string& riga) {
    // On failure libcurl returns null and leaves the old list as it was, so testa keeps pointing
    // to it and the destructor still frees every line.
    curl_slist* n = curl_slist_append(testa, riga.c_str());
    if (n == nullptr) return false;
    testa = n;
    return true;
  }
};

struct Indirizzo {
  CURLU* h = curl_url();
  ~Indirizzo() { curl_url_cleanup(h); }
};

struct Facile {
  CURL* h = curl_easy_init();
  ~Facile() { curl_easy_cleanup(h); }
};

// The buffer starts zeroed and is filled by libcurl only when it has a detailed message; otherwise
// the generic text of the code is used.
std::string testo_errore(CURLcode codice, const char* buffer) {
  if (buffer[0] != '\0') return buffer;
  return curl_easy_strerror(codice);
}

std::string testo_scadenza(bool testa_arrivata, std::chrono::milliseconds limite) {
  return "operation timed out after " + std::to_string(limite.count()) + " ms " +
         (testa_arrivata ? "reading the response body" : "waiting for the response headers");
}

}  // namespace

// Parses with libcurl's own URL parser, the same one invia_post uses, so the origin reported here
// is where a request would actually go. Only the scheme is lower-cased; the host is returned as
// libcurl gives it.
std::optional<OrigineUrl> origine_url(const std::string& url) {
  Indirizzo indirizzo;
  if (indirizzo.h == nullptr ||
      curl_url_set(indirizzo.h, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  auto parte = [&](CURLUPart quale) -> std::optional<std::string> {
    char* testo = nullptr;
    if (curl_url_get(indirizzo.h, quale, &testo, 0) != CURLUE_OK) return std::nullopt;
    std::string out(testo);
    curl_free(testo);
    return out;
  };
  auto schema = parte(CURLUPART_SCHEME);
  auto host = parte(CURLUPART_HOST);
  if (!schema || !host) return std::nullopt;
  std::transform(schema->begin(), schema->end(), schema->begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return OrigineUrl{std::move(*schema), std::move(*host)};
}

// The comma expression makes sure the global setup runs before the engine is created.
// chiudi_motore accepts null, so a failed curl_multi_init is caught later, in invia_post.
ClienteHttp::ClienteHttp(LimitiHttp limiti)
    : limiti_(limiti), motore_((prepara_libreria(), curl_multi_init()), chiudi_motore) {}

Esito<RispostaHttp> ClienteHttp::invia_post(const std::string& url,
                                            const std::vector<Intestazione>& intestazioni,
                                            std::string_view corpo) {
  auto* multi = static_cast<CURLM*>(motore_.get());
  Facile facile;
  if (multi == nullptr || facile.h == nullptr)
    return errore("failed to initialise the HTTP client");

  // A URL without a scheme is refused rather than guessed, so the credential never goes to a
  // host the user did not name.
  Indirizzo indirizzo;
  if (indirizzo.h == nullptr) return errore("out of memory");
  // The URL is parsed into a handle that is handed to the easy handle, so the request goes to
  // exactly the parsed result.
  if (CURLUcode u = curl_url_set(indirizzo.h, CURLUPART_URL, url.c_str(), 0); u != CURLUE_OK) {
    return errore(std::string("invalid URL: ") + curl_url_strerror(u));
  }

  Lista lista;
  for (const auto& [nome, valore] : intestazioni) {
    if (!valore_valido(valore)) return errore("invalid header value for " + nome);
    // "name;" sends an empty value; "name:" would remove the header.
    if (!lista.aggiungi(valore.empty() ? nome + ";" : nome + ": " + valore)) {
      return errore("out of memory");
    }
  }
  // No "Expect: 100-continue" round trip before large bodies.
  if (!lista.aggiungi("Expect:")) return errore("out of memory");

  Scambio s;
  s.easy = facile.h;
  // Filled by libcurl with a detailed error text; it must stay alive until the transfer ends,
  // which it does because this call blocks.
  char buffer[CURL_ERROR_SIZE] = {};
  CURL* e = facile.h;
  curl_easy_setopt(e, CURLOPT_CURLU, indirizzo.h);
  // Restricts the transfer to plain HTTP and HTTPS, whatever scheme the URL names.
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // Redirects are never followed: the credential goes only to the configured URL.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  // Stops libcurl from using signals for its time-outs, which matters when requests run off the
  // main thread.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, buffer);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, lista.testa);
  // libcurl reads the body in place rather than copying it, which works here because corpo
  // outlives the blocking transfer.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, corpo.data());
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, su_intestazione);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &s);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, su_corpo);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);

  if (curl_multi_add_handle(multi, e) != CURLM_OK) return errore("failed to start the request");
  const auto inizio = Orologio::now();
  bool scaduto = false;
  CURLcode esito = CURLE_OK;
  // Each pass advances the transfer, checks the active deadline, then waits for activity until
  // that deadline but never longer than one second.
  for (;;) {
    int attivi = 0;
    if (CURLMcode m = curl_multi_perform(multi, &attivi); m != CURLM_OK) {
      curl_multi_remove_handle(multi, e);
      return errore(curl_multi_strerror(m));
    }
    if (attivi == 0) break;
    // With a 30 s head limit and a head that ends at 12 s, the deadline moves from 30 s after the
    // start to fine_testa + 30 s, that is 42 s after the start.
    const auto scadenza = s.testa_arrivata ? s.fine_testa + limiti_.corpo : inizio + limiti_.testa;
    const auto ora = Orologio::now();
    if (ora >= scadenza) {
      scaduto = true;
      break;
    }
    // Rounding up avoids a zero wait that would spin: 0.4 ms left becomes 1 ms.
    auto resto = std::chrono::ceil<std::chrono::milliseconds>(scadenza - ora).count();
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::min<long long>(resto, 1000)), nullptr);
  }
  // The result code is read only for a transfer that finished; after a time-out, esito stays
  // CURLE_OK and scaduto decides the message instead.
  if (!scaduto) {
    int coda = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &coda)) {
      if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) esito = msg->data.result;
    }
  }
  curl_multi_remove_handle(multi, e);

  // Without a head there is no usable status, so every failure here is an error for the whole
  // call.
  if (!s.testa_arrivata) {
    if (scaduto) return errore(testo_scadenza(false, limiti_.testa));
    if (esito == CURLE_OK) return errore("the server sent no response head");
    return errore(testo_errore(esito, buffer));
  }
  RispostaHttp r;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.stato);
  // Whatever part of the body did arrive is returned even when errore_corpo is also set.
  r.corpo = std::move(s.corpo).unisci();
  if (s.troppo_grande) {
    // CORPO_MASSIMO >> 20 turns bytes into MiB, so 32 << 20 gives "more than 32 MiB".
    r.errore_corpo = "response body too large: more than " + std::to_string(CORPO_MASSIMO >> 20) +
                     " MiB, not read further";
  } else if (scaduto) {
    r.errore_corpo = testo_scadenza(true, limiti_.corpo);
  } else if (esito != CURLE_OK) {
    r.errore_corpo = testo_errore(esito, buffer);
  }
  return r;
}

}  // namespace velmasta::claude
