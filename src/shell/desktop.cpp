/*
 * Connects the application handle to the desktop. Paths and addresses open through GIO's default
 * handler. A path is revealed in a file manager over the session D-Bus, or else its parent folder
 * is opened. Notifications go out through libnotify on the main loop. Failures come back as Esito
 * errors carrying the GError text.
 */
#include "shell/desktop.hpp"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <string>

#include "lib/configurazione.hpp"
#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

constexpr const char* GESTORE_FILE = "org.freedesktop.FileManager1";

Esito<void> apri_uri(const std::string& uri) {
  GError* e = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &e)) {
    ErroreG errore_g(e);
    return errore(testo_errore(e));
  }
  return {};
}

Esito<void> apri_percorso(const std::filesystem::path& percorso) {
  GError* e = nullptr;
  // A relative path makes g_filename_to_uri fail, and the GError text then becomes the error.
  TestoG uri(g_filename_to_uri(percorso.c_str(), nullptr, &e));
  if (!uri) {
    ErroreG errore_g(e);
    return errore(testo_errore(e));
  }
  return apri_uri(uri.get());
}

// Whether a file manager answers FileManager1 on the session bus, running or activatable.
bool gestore_presente(GDBusConnection* bus) {
  // Asks the bus twice: first whether a running process owns the name, then whether D-Bus could
  // start one. A failed call, which waits up to 5000 ms, just moves on to the next question.
  for (const char* metodo : {"NameHasOwner", "ListActivatableNames"}) {
    const bool nome = std::string(metodo) == "NameHasOwner";
    GVariant* r = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", metodo,
        nome ? g_variant_new("(s)", GESTORE_FILE) : nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    if (r == nullptr) continue;
    bool trovato = false;
    if (nome) {
      gboolean ha;
      g_variant_get(r, "(b)", &ha);
      trovato = ha;
    } else {
      GVariantIter* nomi;
      const char* n;
      g_variant_get(r, "(as)", &nomi);
      while (!trovato && g_variant_iter_loop(nomi, "&s", &n))
        trovato = std::string(n) == GESTORE_FILE;
      g_variant_iter_free(nomi);
    }
    g_variant_unref(r);
    if (trovato) return true;
  }
  return false;
}

Esito<void> rivela_percorso(const std::filesystem::path& percorso) {
  Oggetto<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // With no session bus or no file manager, the parent folder is opened instead, without selecting
  // the file.
  if (bus && gestore_presente(bus.get())) {
    GError* e = nullptr;
    TestoG uri(g_filename_to_uri(percorso.c_str(), nullptr, &e));
    if (!uri) {
      ErroreG errore_g(e);
      return errore(testo_errore(e));
    }
    // The array is null-terminated for the ^as format. ShowItems also takes a startup id, which is
    // passed empty.
    const char* uris[] = {uri.get(), nullptr};
    // Sent without waiting: a file manager that takes its time must not hold the command.
    g_dbus_connection_call(bus.get(), GESTORE_FILE, "/org/freedesktop/FileManager1", GESTORE_FILE,
                           "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // Success here only means the request was sent; the file manager's answer is never read.
    return {};
  }
  return apri_percorso(percorso.parent_path());
}

void mostra_notifica(const std::string& titolo, const std::string& corpo) {
  // titolo and corpo are captured by value, because the caller's strings may be gone by the time
  // the main loop runs the closure.
  sul_ciclo_principale([titolo, corpo] {
    Oggetto<NotifyNotification> n(notify_notification_new(titolo.c_str(), corpo.c_str(), nullptr));
    notify_notification_show(n.get(), nullptr);  // a failure to show is ignored
  });
}

}  // namespace

void collega_desktop(Applicazione& app) {
  const std::string nome(lib::NOME_PRODOTTO);
  // Runs before any notification can be posted, with the product's name as the application name.
  notify_init(nome.c_str());
  app.apri_percorso = apri_percorso;
  app.apri_indirizzo = apri_uri;
  app.rivela_percorso = rivela_percorso;
  app.mostra_notifica = mostra_notifica;
}

}  // namespace velmasta::shell
