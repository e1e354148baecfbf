#include "shell/ponte.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <variant>

#include "lib/comandi.hpp"
#include "lib/configurazione.hpp"
#include "lib/ponte.hpp"
#include "shell/facolta.hpp"
#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

// The page's pending call: answered once, on the main loop, in the message's own JS context.
class RispostaPagina {
 public:
  RispostaPagina(WebKitScriptMessageReply* risposta, JSCContext* contesto)
      : risposta_(webkit_script_message_reply_ref(risposta)),
        contesto_(JSC_CONTEXT(g_object_ref(contesto))) {}
  ~RispostaPagina() {
    // The last holder may be a worker thread: WebKit's objects are released on the main loop.
    sul_ciclo_principale([r = risposta_, c = contesto_] {
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
  RispostaPagina(const RispostaPagina&) = delete;
  RispostaPagina& operator=(const RispostaPagina&) = delete;

  static lib::Rispondi rispondi(std::shared_ptr<RispostaPagina> stato) {
    return [stato](lib::Risposta r) {
      if (stato->data_.exchange(true)) return;
      auto testo = std::make_shared<std::string>(lib::busta_risposta(std::move(r)));
      sul_ciclo_principale([stato, testo] {
        Oggetto<JSCValue> valore(jsc_value_new_string(stato->contesto_, testo->c_str()));
        webkit_script_message_reply_return_value(stato->risposta_, valore.get());
      });
    };
  }

 private:
  WebKitScriptMessageReply* risposta_;
  JSCContext* contesto_;
  std::atomic<bool> data_{false};
};

std::string testo_eccezione() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string("errore interno: ") + e.what();
  } catch (...) {
    return "errore interno: eccezione sconosciuta";
  }
}

void alla_facolta(ContestoShell& shell, const std::string& nome, const json::Valore& args,
                  const lib::AllaFacolta& f, const lib::Rispondi& rispondi) {
  const GestoreFacolta* gestore = trova_facolta(nome);
  if (gestore == nullptr) {
    rispondi(errore(lib::testo_non_trovato(f.comando)));
    return;
  }
  try {
    (*gestore)(ChiamataFacolta{shell, args, f.concessioni, *shell.tabella}, rispondi);
  } catch (...) {
    rispondi(errore(testo_eccezione()));
  }
}

void al_comando(ContestoShell& shell, const std::string& nome, const json::Valore& args,
                const lib::Rispondi& rispondi) {
  try {
    if (!lib::gestisci_comando(shell.app, nome, args, rispondi)) {
      rispondi(errore("Command " + nome + " not found"));
    }
  } catch (...) {
    rispondi(errore(testo_eccezione()));
  }
}

gboolean al_messaggio(WebKitUserContentManager*, JSCValue* valore,
                      WebKitScriptMessageReply* risposta, gpointer dati) {
  auto& shell = *static_cast<ContestoShell*>(dati);
  auto rispondi = RispostaPagina::rispondi(
      std::make_shared<RispostaPagina>(risposta, jsc_value_get_context(valore)));
  const char* indirizzo = shell.vista ? webkit_web_view_get_uri(shell.vista) : nullptr;
  const auto origine = lib::origine_della_pagina(indirizzo ? indirizzo : "");
  if (!jsc_value_is_string(valore)) {
    rispondi(errore("invalid message: expected the JSON text of {\"cmd\", \"args\"}"));
    return TRUE;
  }
  TestoG testo(jsc_value_to_string(valore));
  auto messaggio = lib::leggi_messaggio(testo ? testo.get() : "");
  if (!messaggio) {
    rispondi(errore(messaggio.error()));
    return TRUE;
  }
  smista_chiamata(shell, messaggio->cmd, messaggio->args, origine, std::move(rispondi));
  return TRUE;
}

}  // namespace

void smista_chiamata(ContestoShell& shell, const std::string& nome, const json::Valore& args,
                     const lib::CallerOrigin& origine, lib::Rispondi rispondi) {
  const auto etichetta = lib::FINESTRA_PRINCIPALE.etichetta;
  auto decisione = lib::decidi_chiamata(*shell.tabella, nome, etichetta, etichetta, origine);
  if (const auto* rifiuto = std::get_if<lib::Rifiutata>(&decisione)) {
    rispondi(errore(rifiuto->testo));
  } else if (const auto* f = std::get_if<lib::AllaFacolta>(&decisione)) {
    alla_facolta(shell, nome, args, *f, rispondi);
  } else {
    al_comando(shell, nome, args, rispondi);
  }
}

void installa_ponte(ContestoShell& shell, WebKitUserContentManager* contenuti) {
  g_signal_connect(contenuti, "script-message-with-reply-received::velmasta",
                   G_CALLBACK(al_messaggio), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(contenuti, "velmasta",
                                                                         nullptr);
}

}  // namespace velmasta::shell
