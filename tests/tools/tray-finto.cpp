// Stand-ins for the desktop's trays, for the tests:
//   tray-finto notifiche        a StatusNotifier watcher on the session bus with a host registered
//   tray-finto senza-host       the same watcher with no host registered
//   tray-finto x                the older system tray of the X display, embedding every icon
// Prints "pronto" once it serves, "registrato" when an item registers with the watcher or an icon
// is embedded, "chiesto" each time the watcher is asked whether a host is registered and
// "risposto" once that answer has left for the bus. Ends on SIGTERM.

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <cstdio>
#include <string>

#include "servizio_bus.hpp"

namespace {

constexpr const char* DESCRIZIONE =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

bool con_host = true;

void scrivi(const char* riga) {
  std::printf("%s\n", riga);
  std::fflush(stdout);
}

void al_metodo(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
               GVariant*, GDBusMethodInvocation* invocazione, gpointer) {
  if (std::string(metodo) == "RegisterStatusNotifierItem") scrivi("registrato");
  g_dbus_method_invocation_return_value(invocazione, nullptr);
}

GVariant* alla_proprieta(GDBusConnection* bus, const gchar*, const gchar*, const gchar*,
                         const gchar* nome, GError**, gpointer) {
  const std::string proprieta = nome;
  if (proprieta == "IsStatusNotifierHostRegistered") {
    scrivi("chiesto");
    // The answer is queued once this returns; the idle comes after.
    g_idle_add(
        [](gpointer b) -> gboolean {
          auto* connessione = static_cast<GDBusConnection*>(b);
          g_dbus_connection_flush_sync(connessione, nullptr, nullptr);
          g_object_unref(connessione);
          scrivi("risposto");
          return G_SOURCE_REMOVE;
        },
        g_object_ref(bus));
    return g_variant_new_boolean(con_host);
  }
  if (proprieta == "ProtocolVersion") return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

// An icon asks to be docked with this message to the window that owns the tray's selection.
constexpr long RICHIESTA_DI_ATTRACCO = 0;

GdkFilterReturn al_messaggio(GdkXEvent* x, GdkEvent*, gpointer dati) {
  auto* e = static_cast<XEvent*>(x);
  auto* scatola = static_cast<GtkWidget*>(dati);
  if (e->type != ClientMessage ||
      e->xclient.message_type != gdk_x11_get_xatom_by_name_for_display(
                                     gtk_widget_get_display(scatola), "_NET_SYSTEM_TRAY_OPCODE")) {
    return GDK_FILTER_CONTINUE;
  }
  if (e->xclient.data.l[1] != RICHIESTA_DI_ATTRACCO) return GDK_FILTER_REMOVE;
  GtkWidget* presa = gtk_socket_new();
  g_signal_connect(presa, "plug-added", G_CALLBACK(+[](GtkSocket*) { scrivi("registrato"); }),
                   nullptr);
  gtk_container_add(GTK_CONTAINER(scatola), presa);
  gtk_widget_show(presa);
  gtk_socket_add_id(GTK_SOCKET(presa), static_cast<Window>(e->xclient.data.l[2]));
  return GDK_FILTER_REMOVE;
}

// Takes the selection "_NET_SYSTEM_TRAY_S<screen>" and tells the display's clients so.
bool servi_il_tray_x() {
  GtkWidget* finestra = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* scatola = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_container_add(GTK_CONTAINER(finestra), scatola);
  gtk_widget_show_all(finestra);
  GdkWindow* gdk = gtk_widget_get_window(finestra);
  GdkDisplay* schermo = gtk_widget_get_display(finestra);
  Display* d = GDK_DISPLAY_XDISPLAY(schermo);
  const int numero = gdk_x11_screen_get_screen_number(gtk_widget_get_screen(finestra));
  const std::string nome = "_NET_SYSTEM_TRAY_S" + std::to_string(numero);
  const Atom selezione = gdk_x11_get_xatom_by_name_for_display(schermo, nome.c_str());
  const guint32 ora = gdk_x11_get_server_time(gdk);
  XSetSelectionOwner(d, selezione, GDK_WINDOW_XID(gdk), ora);
  if (XGetSelectionOwner(d, selezione) != GDK_WINDOW_XID(gdk)) return false;
  gdk_window_add_filter(gdk, al_messaggio, scatola);

  const Window radice = GDK_WINDOW_XID(gdk_screen_get_root_window(gtk_widget_get_screen(finestra)));
  XEvent annuncio{};
  annuncio.xclient.type = ClientMessage;
  annuncio.xclient.window = radice;
  annuncio.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(schermo, "MANAGER");
  annuncio.xclient.format = 32;
  annuncio.xclient.data.l[0] = ora;
  annuncio.xclient.data.l[1] = static_cast<long>(selezione);
  annuncio.xclient.data.l[2] = static_cast<long>(GDK_WINDOW_XID(gdk));
  XSendEvent(d, radice, False, StructureNotifyMask, &annuncio);
  XSync(d, False);
  scrivi("pronto");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string modo = argc == 2 ? argv[1] : "";
  if (modo != "notifiche" && modo != "senza-host" && modo != "x") {
    std::fprintf(stderr, "usage: tray-finto notifiche|senza-host|x\n");
    return 2;
  }
  if (modo == "x" && !gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "tray-finto: cannot open the display\n");
    return 1;
  }
  GMainLoop* ciclo = velmasta::prova::ciclo_fino_a_sigterm();
  if (modo == "x") {
    if (!servi_il_tray_x()) {
      std::fprintf(stderr, "tray-finto: cannot take the system tray's selection\n");
      return 1;
    }
  } else {
    con_host = modo == "notifiche";
    static const GDBusInterfaceVTable tabella = {al_metodo, alla_proprieta, nullptr, {}};
    velmasta::prova::servi_sul_bus(ciclo, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   DESCRIZIONE, &tabella);
  }
  g_main_loop_run(ciclo);
  return 0;
}
