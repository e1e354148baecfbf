// The dialog facility's folder and file picker. With --automation the answers come from the
// test's list instead, since WebDriver cannot drive a native dialog.

#include <memory>

#include "shell/facolta.hpp"
#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

// Defaults stand for any field that is missing or has the wrong type.
struct OpzioniScelta {
  bool cartella = false;
  bool multipla = false;
  std::string titolo;
};

OpzioniScelta leggi_opzioni(const json::Valore& args) {
  OpzioniScelta o;
  auto it = args.find("options");
  // With no "options" key, or one that is not an object, every default holds: a file picker, one
  // choice and no title.
  if (it == args.end() || !it->is_object()) return o;
  // A key counts only when it holds the JSON value true; the string "true" or the number 1 give
  // false.
  auto booleano = [&](const char* k) {
    auto v = it->find(k);
    return v != it->end() && v->is_boolean() && v->get<bool>();
  };
  o.cartella = booleano("directory");
  o.multipla = booleano("multiple");
  if (auto t = it->find("title"); t != it->end() && t->is_string())
    o.titolo = t->get<std::string>();
  return o;
}

// Takes the next prepared answer from the queue while holding its mutex. An empty queue or an
// empty entry answers null, as a cancelled dialog does. With multiple set, one path is wrapped in
// a one-element array.
json::Valore scelta_di_prova(ContestoShell& shell, bool multipla) {
  std::lock_guard lock(shell.mutex_scelte);
  if (shell.scelte_cartella.empty()) return nullptr;
  auto scelta = std::move(shell.scelte_cartella.front());
  shell.scelte_cartella.pop_front();
  if (!scelta) return nullptr;
  return multipla ? json::Valore::array({*scelta}) : json::Valore(*scelta);
}

// Lives from the call until the dialog's response. It owns the dialog and the pending reply.
struct SceltaInCorso {
  Oggetto<GtkFileChooserNative> dialogo;
  bool multipla;
  lib::Rispondi rispondi;
};

void alla_risposta(GtkNativeDialog* dialogo, gint risposta, gpointer dati) {
  // Takes back the state that scegli released to the signal. It is freed when this handler
  // returns, and its reference on the dialog goes with it.
  std::unique_ptr<SceltaInCorso> scelta(static_cast<SceltaInCorso*>(dati));
  json::Valore esito = nullptr;
  // Any other response, such as cancel or closing the dialog, leaves the answer null.
  if (risposta == GTK_RESPONSE_ACCEPT) {
    GSList* nomi = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialogo));
    json::Valore lista = json::Valore::array();
    for (GSList* n = nomi; n != nullptr; n = n->next) {
      lista.push_back(std::string(static_cast<char*>(n->data)));
    }
    g_slist_free_full(nomi, g_free);
    if (scelta->multipla) {
      esito = std::move(lista);
    } else if (!lista.empty()) {
      esito = lista[0];
    }
  }
  scelta->rispondi(risposta_valore(esito));
}

void scegli(const ChiamataFacolta& c, lib::Rispondi rispondi) {
  const auto opzioni = leggi_opzioni(c.args);
  if (c.shell.argomenti.automazione) {
    rispondi(risposta_valore(scelta_di_prova(c.shell, opzioni.multipla)));
    return;
  }
  auto scelta = std::make_unique<SceltaInCorso>();
  // An empty title is passed as null, not as "". The main window is the parent, and the accept and
  // cancel labels are left null.
  scelta->dialogo.reset(gtk_file_chooser_native_new(
      opzioni.titolo.empty() ? nullptr : opzioni.titolo.c_str(), c.shell.finestra,
      opzioni.cartella ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
      nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(scelta->dialogo.get()), opzioni.multipla);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(scelta->dialogo.get()), TRUE);
  scelta->multipla = opzioni.multipla;
  scelta->rispondi = std::move(rispondi);
  auto* dialogo = GTK_NATIVE_DIALOG(scelta->dialogo.get());
  // The released pointer becomes the signal's data, and alla_risposta deletes it once the response
  // arrives.
  g_signal_connect(dialogo, "response", G_CALLBACK(alla_risposta), scelta.release());
  gtk_native_dialog_show(dialogo);
}

}  // namespace

VELMASTA_FACOLTA("plugin:dialog|open", scegli);

}  // namespace velmasta::shell
