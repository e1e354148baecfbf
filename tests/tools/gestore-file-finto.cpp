// A stand-in for the desktop's file manager on the session bus (org.freedesktop.FileManager1):
// every item it is asked to show is appended, one URI a line, to the file given as the only
// argument. Prints "pronto" once it holds its name; ends on SIGTERM.

#include <gio/gio.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "servizio_bus.hpp"

namespace {

constexpr const char* DESCRIZIONE =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/>"
    "</method></interface></node>";

std::string registro;

void al_metodo(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* metodo,
               GVariant* parametri, GDBusMethodInvocation* invocazione, gpointer) {
  GVariantIter* uri;
  const gchar* avvio;
  g_variant_get(parametri, "(as&s)", &uri, &avvio);
  std::ofstream f(registro, std::ios::app);
  const gchar* u;
  while (g_variant_iter_loop(uri, "&s", &u)) f << metodo << ' ' << u << '\n';
  g_variant_iter_free(uri);
  g_dbus_method_invocation_return_value(invocazione, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gestore-file-finto REGISTRO\n");
    return 2;
  }
  registro = argv[1];
  GMainLoop* ciclo = velmasta::prova::ciclo_fino_a_sigterm();
  static const GDBusInterfaceVTable tabella = {al_metodo, nullptr, nullptr, {}};
  velmasta::prova::servi_sul_bus(ciclo, "org.freedesktop.FileManager1",
                                 "/org/freedesktop/FileManager1", DESCRIZIONE, &tabella);
  g_main_loop_run(ciclo);
  return 0;
}
