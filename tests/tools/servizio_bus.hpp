#pragma once

// What the stand-in services of the session bus share: a main loop that SIGTERM ends, and one
// object served under a name of their own.

#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>

namespace velmasta::prova {

inline GMainLoop* ciclo_fino_a_sigterm() {
  GMainLoop* ciclo = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(
      SIGTERM,
      [](gpointer c) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(c));
        return G_SOURCE_REMOVE;
      },
      ciclo);
  return ciclo;
}

// Takes `nome` and serves the one interface of `descrizione` at `percorso`; prints "pronto" once
// the name is held. Losing the name ends `ciclo`.
inline void servi_sul_bus(GMainLoop* ciclo, const char* nome, const char* percorso,
                          const char* descrizione, const GDBusInterfaceVTable* tabella) {
  struct Servizio {
    GMainLoop* ciclo;
    const char* percorso;
    const char* descrizione;
    const GDBusInterfaceVTable* tabella;
  };
  g_bus_own_name(
      G_BUS_TYPE_SESSION, nome, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* bus, const gchar*, gpointer dati) {
        const auto& s = *static_cast<Servizio*>(dati);
        GDBusNodeInfo* nodo = g_dbus_node_info_new_for_xml(s.descrizione, nullptr);
        g_dbus_connection_register_object(bus, s.percorso, nodo->interfaces[0], s.tabella, nullptr,
                                          nullptr, nullptr);
        g_dbus_node_info_unref(nodo);
      },
      [](GDBusConnection*, const gchar*, gpointer) {
        std::printf("pronto\n");
        std::fflush(stdout);
      },
      [](GDBusConnection*, const gchar*, gpointer dati) {
        g_main_loop_quit(static_cast<Servizio*>(dati)->ciclo);
      },
      new Servizio{ciclo, percorso, descrizione, tabella},  // lives as long as the program
      nullptr);
}

}  // namespace velmasta::prova
