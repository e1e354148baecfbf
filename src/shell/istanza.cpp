/*
 * Offers the running instance on the session bus and lets a second launch reach it.
 * pubblica_istanza asks for the well-known name without queueing. When the bus connection arrives,
 * al_bus exports one object whose only method, Mostra, presents the window. chiedi_di_mostrare
 * calls Mostra synchronously and retries while the name, object or method is not there yet.
 */
#include "shell/istanza.hpp"

#include <gio/gio.h>

#include <chrono>
#include <string>
#include <thread>

#include "lib/configurazione.hpp"
#include "shell/finestra.hpp"
#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

// The path and interface name here must match the XML below, whose single interface has the same
// name.
constexpr const char* PERCORSO = "/com/velmasta/app";
constexpr const char* INTERFACCIA = "com.velmasta.app.Istanza";
constexpr const char* DESCRIZIONE =
    "<node><interface name='com.velmasta.app.Istanza'><method name='Mostra'/></interface></node>";

void al_metodo(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
               GVariant*, GDBusMethodInvocation* invocazione, gpointer dati) {
  if (std::string(metodo) == "Mostra") presenta_finestra(*static_cast<ContestoShell*>(dati));
  // Every call gets an empty reply, including a call to a method other than Mostra.
  g_dbus_method_invocation_return_value(invocazione, nullptr);
}

void al_bus(GDBusConnection* bus, const gchar*, gpointer dati) {
  // Only method calls are handled; there is no property getter or setter.
  static const GDBusInterfaceVTable tabella = {al_metodo, nullptr, nullptr, {}};
  GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(DESCRIZIONE, nullptr);
  // The description is the constant above, so its first interface is the one named in INTERFACCIA.
  g_dbus_connection_register_object(bus, PERCORSO, nodo->interfaces[0], &tabella, dati, nullptr,
                                    nullptr);
  g_dbus_node_info_unref(nodo);
}

}  // namespace

void pubblica_istanza(ContestoShell& shell) {
  const std::string nome(lib::IDENTIFICATORE);
  // DO_NOT_QUEUE makes the request fail rather than wait when another process owns the name.
  // al_bus runs once the bus is acquired, and &shell is its data for as long as the name is held.
  g_bus_own_name(G_BUS_TYPE_SESSION, nome.c_str(), G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, al_bus,
                 nullptr, nullptr, &shell, nullptr);
}

void chiedi_di_mostrare() {
  Oggetto<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  // Without a session bus there is no instance to ask.
  if (!bus) return;
  const std::string nome(lib::IDENTIFICATORE);
  // The first instance may hold the lock but not yet its name: try for a few seconds.
  for (int tentativo = 0; tentativo < 50; ++tentativo) {
    GError* e = nullptr;
    // NO_AUTO_START keeps the bus from starting a service for the name; each call waits at most
    // 5000 ms.
    GVariant* r = g_dbus_connection_call_sync(bus.get(), nome.c_str(), PERCORSO, INTERFACCIA,
                                              "Mostra", nullptr, nullptr,
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &e);
    if (r != nullptr) {
      g_variant_unref(r);
      return;
    }
    ErroreG errore_g(e);
    // These four errors mean the instance is not ready yet: the name has no owner, or the object
    // or method is not exported yet. Any other error ends the attempts.
    const bool assente = g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
                         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT) ||
                         g_error_matches(e, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    if (!assente) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

}  // namespace velmasta::shell
