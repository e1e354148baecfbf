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

void alla_facolta(ContestoShell& shell, const std::string& nome, const lib::ArgomentiComando& args,
                  const lib::AllaFacolta& f, const lib::Rispondi& rispondi) {
  const GestoreFacolta* gestore = trova_facolta(nome);
  if (gestore == nullptr) {
    rispondi(errore(lib::testo_non_trovato(f.comando)));
    return;
  }
  try {
    // A facility's arguments are a few small values.
    auto valore = args.valore();
    if (!valore) {
      rispondi(errore("invalid message: " + valore.error()));
      return;
    }
    (*gestore)(ChiamataFacolta{shell, *valore, f.concessioni, *shell.tabella}, rispondi);
  } catch (...) {
    rispondi(errore(testo_eccezione()));
  }
}

void al_comando(ContestoShell& shell, const std::string& nome, lib::ArgomentiComando args,
                const lib::Rispondi& rispondi) {
  try {
    if (!lib::gestisci_comando(shell.app, nome, std::move(args), rispondi)) {
      rispondi(errore("Command " + nome + " not found"));
    }
  } catch (...) {
    rispondi(errore(testo_eccezione()));
  }
}

void al_messaggio(ContestoShell& shell, lib::Canale canale, JSCValue* valore,
                  WebKitScriptMessageReply* risposta) {
  auto rispondi = RispostaPagina::rispondi(
      std::make_shared<RispostaPagina>(risposta, jsc_value_get_context(valore)));
  // The relay runs in the top frame alone: that frame's address is the sender's.
  const char* cima = shell.vista ? webkit_web_view_get_uri(shell.vista) : nullptr;
  const auto origine = lib::origine_del_messaggio(canale, cima ? cima : "", shell.pagina);
  if (!jsc_value_is_string(valore)) {
    rispondi(errore("invalid message: expected the JSON text of {\"cmd\", \"args\"}"));
    return;
  }
  TestoG testo(jsc_value_to_string(valore));
  // One pass over the text, however large: the arguments are read where the command runs.
  auto messaggio = lib::leggi_messaggio(testo ? std::string(testo.get()) : std::string());
  testo.reset();
  if (!messaggio) {
    rispondi(errore(messaggio.error()));
    return;
  }
  smista_chiamata(shell, messaggio->cmd, std::move(messaggio->args), origine, std::move(rispondi));
}

template <lib::Canale canale>
gboolean al_canale(WebKitUserContentManager*, JSCValue* valore, WebKitScriptMessageReply* risposta,
                   gpointer dati) {
  al_messaggio(*static_cast<ContestoShell*>(dati), canale, valore, risposta);
  return TRUE;
}

// The bridge's own script world: no script of the page or of any frame runs in it.
constexpr const char* MONDO_PONTE = "velmasta-ponte";
// Its handler, which only the relay calls (by this name).
constexpr const char* GESTORE_STAFFETTA = "pagina";
// The handler of the page's world, reached by every frame: its messages are answered, never
// served.
constexpr const char* GESTORE_COMUNE = "velmasta";

// Put into the top frame alone, in the bridge's world, before the page's scripts: forwards what
// that frame's own document posts to its window as {velmasta: "chiamata", id, testo} and posts
// the reply back to it as {velmasta: "risposta", id, testo} (or errore, when the call itself
// failed). A message posted by any other frame has another source and is left alone, and so is
// an event made up by a script rather than posted; the page's scripts cannot touch this world's
// objects.
constexpr const char* STAFFETTA = R"js((() => {
  if (window !== window.top) return;
  const gestore = window.webkit.messageHandlers.pagina;
  window.addEventListener("message", (evento) => {
    const d = evento.data;
    if (!evento.isTrusted || evento.source !== window) return;
    if (typeof d !== "object" || d === null) return;
    if (d.velmasta !== "chiamata") return;
    const rispondi = (campo, valore) =>
      window.postMessage({ velmasta: "risposta", id: d.id, [campo]: valore }, location.origin);
    gestore.postMessage(d.testo).then(
      (testo) => rispondi("testo", testo),
      (motivo) => rispondi("errore", String(motivo)),
    );
  });
})();
)js";

}  // namespace

void smista_chiamata(ContestoShell& shell, const std::string& nome, lib::ArgomentiComando args,
                     const lib::CallerOrigin& origine, lib::Rispondi rispondi) {
  const auto etichetta = lib::FINESTRA_PRINCIPALE.etichetta;
  auto decisione = lib::decidi_chiamata(*shell.tabella, nome, etichetta, etichetta, origine);
  if (const auto* rifiuto = std::get_if<lib::Rifiutata>(&decisione)) {
    rispondi(errore(rifiuto->testo));
  } else if (const auto* f = std::get_if<lib::AllaFacolta>(&decisione)) {
    alla_facolta(shell, nome, args, *f, rispondi);
  } else {
    al_comando(shell, nome, std::move(args), rispondi);
  }
}

void installa_ponte(ContestoShell& shell, WebKitUserContentManager* contenuti) {
  const std::string segnale = "script-message-with-reply-received::";
  g_signal_connect(contenuti, (segnale + GESTORE_STAFFETTA).c_str(),
                   G_CALLBACK(al_canale<lib::Canale::staffetta>), &shell);
  g_signal_connect(contenuti, (segnale + GESTORE_COMUNE).c_str(),
                   G_CALLBACK(al_canale<lib::Canale::comune>), &shell);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      contenuti, GESTORE_STAFFETTA, MONDO_PONTE);
  webkit_user_content_manager_register_script_message_handler_with_reply(contenuti, GESTORE_COMUNE,
                                                                         nullptr);
  WebKitUserScript* staffetta = webkit_user_script_new_for_world(
      STAFFETTA, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      MONDO_PONTE, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenuti, staffetta);
  webkit_user_script_unref(staffetta);
}

}  // namespace velmasta::shell
