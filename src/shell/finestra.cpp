/*
 * Builds the single main window around a WebKit view, decides its navigations and shows or hides
 * it. crea_finestra installs the bridge on a new content manager, creates the view with that
 * manager, stores the window and view in the shared ContestoShell and then starts the load.
 * mostra_finestra and presenta_finestra do nothing until crea_finestra has run. Each navigation
 * request is copied into a RichiestaNavigazione, and lib::decidi_navigazione settles it as
 * allowed, opened outside or refused.
 */
#include "shell/finestra.hpp"

#include "lib/chiusura_finestra.hpp"
#include "lib/configurazione.hpp"
#include "lib/navigazione.hpp"
#include "shell/glib.hpp"
#include "shell/ponte.hpp"
#include "shell/tray_visto.hpp"

namespace velmasta::shell {
namespace {

// The close is always cancelled, so the window and its page stay alive; once the trays are
// known, the window is hidden, or the program quits as "Esci" does.
gboolean hide_on_close(GtkWidget*, GdkEvent*, gpointer dati) {
  auto& shell = *static_cast<ContestoShell*>(dati);
  // The hide-or-quit choice waits for guarda_i_tray's callback. The lambdas capture shell by
  // reference, so the ContestoShell given as signal data must outlive the window.
  guarda_i_tray(shell.indicatore, [&shell](lib::TrayVisto visto) {
    lib::on_window_close_request(shell.app, visto,
                                 {[&shell] { mostra_finestra(shell, false); }, shell.esci});
  });
  return TRUE;
}

// Copies what the library decision needs out of the WebKit action: the kind of navigation, the
// mouse button and the modifiers. Meta counts both the Meta and Super masks, and Alt is read from
// MOD1.
lib::RichiestaNavigazione leggi_azione(WebKitNavigationAction* azione, bool nuova_finestra,
                                       const char* indirizzo, std::string_view pagina) {
  const guint modificatori = webkit_navigation_action_get_modifiers(azione);
  lib::RichiestaNavigazione r;
  r.indirizzo = indirizzo;
  r.pagina = pagina;
  r.nuova_finestra = nuova_finestra;
  r.click_su_link =
      webkit_navigation_action_get_navigation_type(azione) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  r.pulsante = webkit_navigation_action_get_mouse_button(azione);
  r.ctrl = modificatori & GDK_CONTROL_MASK;
  r.shift = modificatori & GDK_SHIFT_MASK;
  r.alt = modificatori & GDK_MOD1_MASK;
  r.meta = modificatori & (GDK_META_MASK | GDK_SUPER_MASK);
  return r;
}

gboolean decidi(WebKitWebView*, WebKitPolicyDecision* decisione, WebKitPolicyDecisionType tipo,
                gpointer dati) {
  // Response decisions, about a resource already received, keep WebKit's default through FALSE.
  // Only navigation and new-window requests are judged here.
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto& shell = *static_cast<ContestoShell*>(dati);
  WebKitNavigationAction* azione = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decisione));
  const char* indirizzo = webkit_uri_request_get_uri(webkit_navigation_action_get_request(azione));
  // A null URI becomes "", so the library never receives a null address.
  const auto r = leggi_azione(azione, tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION,
                              indirizzo ? indirizzo : "", shell.pagina);
  switch (lib::decidi_navigazione(r)) {
    case lib::Navigazione::consenti:
      webkit_policy_decision_use(decisione);
      return TRUE;
    case lib::Navigazione::apri_fuori:
      // An address meant to open outside goes to the app's opener when there is one, and its
      // result is discarded. In every case except consenti, the view itself ignores the
      // navigation.
      if (shell.app.apri_indirizzo) (void)shell.app.apri_indirizzo(std::string(r.indirizzo));
      break;
    case lib::Navigazione::rifiuta:
      break;
  }
  // TRUE tells WebKit that this handler settled the decision.
  webkit_policy_decision_ignore(decisione);
  return TRUE;
}

}  // namespace

GdkPixbuf* crea_icona() {
  // Wraps the built-in pixels without copying them: RGBA with 8 bits per channel, square with side
  // LATO_ICONA, and 4 bytes per pixel in each row, so a side of 32 gives a row stride of 128.
  const auto& pixel = lib::ICONA_PREDEFINITA;
  GBytes* byte = g_bytes_new_static(pixel.data(), pixel.size());
  GdkPixbuf* icona = gdk_pixbuf_new_from_bytes(byte, GDK_COLORSPACE_RGB, TRUE, 8, lib::LATO_ICONA,
                                               lib::LATO_ICONA, lib::LATO_ICONA * 4);
  // The pixbuf holds its own reference to the bytes, so this one can be dropped.
  g_bytes_unref(byte);
  return icona;
}

void crea_finestra(ContestoShell& shell, WebKitWebContext* contesto, const std::string& indirizzo) {
  const auto& f = lib::FINESTRA_PRINCIPALE;
  GtkWidget* finestra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string titolo(f.titolo);
  gtk_window_set_title(GTK_WINDOW(finestra), titolo.c_str());
  gtk_window_set_default_size(GTK_WINDOW(finestra), static_cast<int>(f.larghezza),
                              static_cast<int>(f.altezza));
  GdkGeometry minimo{};
  minimo.min_width = static_cast<int>(f.larghezza_minima);
  minimo.min_height = static_cast<int>(f.altezza_minima);
  gtk_window_set_geometry_hints(GTK_WINDOW(finestra), nullptr, &minimo, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(GTK_WINDOW(finestra), f.ridimensionabile);
  Oggetto<GdkPixbuf> icona(crea_icona());
  gtk_window_set_icon(GTK_WINDOW(finestra), icona.get());
  g_signal_connect(finestra, "delete-event", G_CALLBACK(hide_on_close), &shell);

  // The bridge's handlers and relay script go onto this manager, and the view is then created with
  // it.
  Oggetto<WebKitUserContentManager> contenuti(webkit_user_content_manager_new());
  installa_ponte(shell, contenuti.get());
  auto* vista = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", contesto, "user-content-manager", contenuti.get(),
      "is-controlled-by-automation", shell.argomenti.automazione ? TRUE : FALSE, nullptr));
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decidi), &shell);
  gtk_container_add(GTK_CONTAINER(finestra), GTK_WIDGET(vista));
  // Only the view is shown here; the window stays hidden until mostra_finestra or
  // presenta_finestra.
  gtk_widget_show(GTK_WIDGET(vista));

  // Stored before the load starts, because the bridge reads shell.vista to find the sender's
  // address when a message arrives.
  shell.finestra = GTK_WINDOW(finestra);
  shell.vista = vista;
  webkit_web_view_load_uri(vista, indirizzo.c_str());
}

void mostra_finestra(ContestoShell& shell, bool visibile) {
  // Before crea_finestra there is no window, so both calls return without doing anything.
  if (shell.finestra == nullptr) return;
  if (visibile) {
    gtk_widget_show(GTK_WIDGET(shell.finestra));
  } else {
    gtk_widget_hide(GTK_WIDGET(shell.finestra));
  }
}

void presenta_finestra(ContestoShell& shell) {
  if (shell.finestra == nullptr) return;
  gtk_widget_show(GTK_WIDGET(shell.finestra));
  // Presenting also raises the window and gives it the focus, which showing a window that is
  // already visible does not do.
  gtk_window_present(shell.finestra);
}

}  // namespace velmasta::shell
