#include "shell/tray_visto.hpp"

#include <gtk/gtk.h>
#include <gtk/gtkx.h>

#include <memory>

#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
constexpr const char* PERCORSO_WATCHER = "/StatusNotifierWatcher";
// A watcher that does not answer in this time is taken as no tray: the close request must not
// wait on it for long.
constexpr int ATTESA_WATCHER_MS = 3000;

struct Attesa {
  lib::TrayVisto visto;
  std::function<void(lib::TrayVisto)> risposta;
  void rispondi() const {
    try {
      risposta(visto);
    } catch (...) {
      // Nothing that the main loop runs may end the program by an exception.
    }
  }
};

// The older system tray shows an icon by embedding the icon's own window, a GtkPlug that the
// indicator's fallback makes in this process. That the display has such a tray is not enough:
// the indicator falls back to it only when no watcher runs, so with a watcher and no host the
// icon is nowhere.
bool icona_incastonata() {
  bool incastonata = false;
  GList* finestre = gtk_window_list_toplevels();
  for (GList* f = finestre; f != nullptr; f = f->next) {
    if (GTK_IS_PLUG(f->data) && gtk_plug_get_embedded(GTK_PLUG(f->data))) incastonata = true;
  }
  g_list_free(finestre);
  return incastonata;
}

void alla_risposta(GObject* bus, GAsyncResult* esito, gpointer dati) {
  std::unique_ptr<Attesa> attesa(static_cast<Attesa*>(dati));
  // No watcher, an error or no answer in time: no host.
  GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), esito, nullptr);
  if (r != nullptr) {
    GVariant* valore = nullptr;
    g_variant_get(r, "(v)", &valore);
    if (g_variant_is_of_type(valore, G_VARIANT_TYPE_BOOLEAN)) {
      attesa->visto.host_registrato = g_variant_get_boolean(valore);
    }
    g_variant_unref(valore);
    g_variant_unref(r);
  }
  attesa->rispondi();
}

}  // namespace

void guarda_i_tray(GObject* indicatore, std::function<void(lib::TrayVisto)> risposta) {
  auto attesa = std::make_unique<Attesa>();
  attesa->visto.icona_incastonata = icona_incastonata();
  // The indicator's own word: it talks to a watcher that runs, as its item.
  gboolean collegato = FALSE;
  if (indicatore != nullptr) g_object_get(indicatore, "connected", &collegato, nullptr);
  attesa->visto.item_collegato = collegato;
  attesa->risposta = std::move(risposta);
  Oggetto<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  if (!bus) {
    attesa->rispondi();
    return;
  }
  // Asked afresh each time, never started for the question: a watcher that comes or goes, or a
  // host that registers or leaves, counts from the next close request on.
  g_dbus_connection_call(bus.get(), WATCHER, PERCORSO_WATCHER, "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", WATCHER, "IsStatusNotifierHostRegistered"),
                         G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, ATTESA_WATCHER_MS,
                         nullptr, alla_risposta, attesa.release());
}

}  // namespace velmasta::shell
