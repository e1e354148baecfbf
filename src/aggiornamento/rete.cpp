#include "aggiornamento/rete.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <optional>

namespace velmasta::aggiornamento {

namespace {

void prepara_libreria() {
  static std::once_flag fatto;
  std::call_once(fatto, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ChiudiUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct ChiudiFacile {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};

std::optional<std::string> parte(CURLU* u, CURLUPart quale) {
  char* testo = nullptr;
  if (curl_url_get(u, quale, &testo, 0) != CURLUE_OK) return std::nullopt;
  std::string out(testo);
  curl_free(testo);
  return out;
}

struct Trasferimento {
  CURL* easy = nullptr;
  const RegoleRete* regole = nullptr;
  const Ricevitore* ricevi = nullptr;
  std::uint64_t ricevuti = 0;
  std::optional<std::string> errore;
};

std::string troppo_grande(std::uint64_t massimo) {
  return "risposta più grande di " + std::to_string(massimo) + " byte";
}

bool risposta_buona(CURL* easy) {
  long stato = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &stato);
  return stato / 100 == 2;
}

size_t su_corpo(char* dati, size_t dimensione, size_t quanti, void* utente) {
  auto* t = static_cast<Trasferimento*>(utente);
  const size_t n = dimensione * quanti;
  // The bodies of redirects and error answers are not the file.
  if (!risposta_buona(t->easy)) return n;
  t->ricevuti += n;
  if (t->ricevuti > t->regole->massimo_byte) {
    t->errore = troppo_grande(t->regole->massimo_byte);
    return CURL_WRITEFUNC_ERROR;
  }
  if (auto r = (*t->ricevi)(std::string_view(dati, n)); !r) {
    t->errore = r.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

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
  char buffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, regole.http_locale ? "http,https" : "https");
  // Redirects are followed here, one by one, so that every address is checked first.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, buffer);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer that stalls for a minute is given up.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(regole.massimo_byte));
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, su_corpo);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);

  std::string attuale = url;
  for (int rinvii = 0;; ++rinvii) {
    if (!indirizzo_ammesso(attuale, regole)) return errore("indirizzo non ammesso: " + attuale);
    curl_easy_setopt(e, CURLOPT_URL, attuale.c_str());
    buffer[0] = '\0';
    if (CURLcode c = curl_easy_perform(e); c != CURLE_OK) {
      if (t.errore) return errore(*t.errore);
      if (c == CURLE_FILESIZE_EXCEEDED) {
        return errore(troppo_grande(regole.massimo_byte));
      }
      return errore(buffer[0] != '\0' ? std::string(buffer) : curl_easy_strerror(c));
    }
    long stato = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &stato);
    if (stato / 100 == 2) return {};
    char* prossimo = nullptr;
    curl_easy_getinfo(e, CURLINFO_REDIRECT_URL, &prossimo);
    if (stato / 100 != 3 || prossimo == nullptr) {
      return errore("risposta HTTP " + std::to_string(stato) + " da " + attuale);
    }
    if (rinvii == RINVII_MASSIMI) return errore("troppi rinvii da " + url);
    attuale = prossimo;
  }
}

Esito<std::string> scarica_testo(const std::string& url, const RegoleRete& regole) {
  std::string corpo;
  auto r = scarica(url, regole, [&corpo](std::string_view pezzo) -> Esito<void> {
    corpo.append(pezzo);
    return {};
  });
  if (!r) return errore(r.error());
  return corpo;
}

}  // namespace velmasta::aggiornamento
