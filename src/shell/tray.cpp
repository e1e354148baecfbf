#include "shell/tray.hpp"

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cstdlib>
#include <string>

#include "lib/configurazione.hpp"
#include "shell/finestra.hpp"
#include "shell/glib.hpp"

namespace velmasta::shell {
namespace {

constexpr const char* ID_INDICATORE = "velmasta";
constexpr const char* NOME_ICONA = "velmasta-tray";

struct Scelta {
  ContestoShell* shell;
  lib::AzioniMenu* azioni;
  std::string id;
};

// AppIndicator takes an icon file: the built-in pixels, written where only this user writes.
Esito<std::string> scrivi_icona() {
  const std::string cartella = std::string(g_get_user_runtime_dir()) + "/velmasta";
  if (g_mkdir_with_parents(cartella.c_str(), 0700) != 0) {
    return errore("cannot create " + cartella + ": " + g_strerror(errno));
  }
  Oggetto<GdkPixbuf> icona(crea_icona());
  GError* e = nullptr;
  const std::string file = cartella + "/" + NOME_ICONA + ".png";
  if (!gdk_pixbuf_save(icona.get(), file.c_str(), "png", &e, nullptr)) {
    ErroreG errore_g(e);
    return errore("cannot write the tray icon: " + testo_errore(e));
  }
  return cartella;
}

void alla_scelta(GtkMenuItem*, gpointer dati) {
  const auto& s = *static_cast<Scelta*>(dati);
  lib::on_tray_menu_event(s.shell->app, s.id, *s.azioni);
}

}  // namespace

Esito<void> crea_tray(ContestoShell& shell, lib::AzioniMenu azioni) {
  if (shell.argomenti.automazione && std::getenv("VELMASTA_GUASTO_TRAY") != nullptr) {
    return errore("the tray icon could not be created (fault injected by the test)");
  }
  auto cartella = scrivi_icona();
  if (!cartella) return errore(cartella.error());
  // Both live as long as the program.
  auto* azioni_tray = new lib::AzioniMenu(std::move(azioni));
  GtkWidget* menu = gtk_menu_new();
  for (const auto& voce : lib::VOCI_MENU_TRAY) {
    const std::string testo(voce.testo);
    GtkWidget* elemento = gtk_menu_item_new_with_label(testo.c_str());
    g_signal_connect_data(
        elemento, "activate", G_CALLBACK(alla_scelta),
        new Scelta{&shell, azioni_tray, std::string(voce.id)},
        [](gpointer d, GClosure*) { delete static_cast<Scelta*>(d); }, GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), elemento);
  }
  gtk_widget_show_all(menu);
  // The indicator asks for the session bus and, at the same time, watches the StatusNotifier
  // watcher's name; should the watcher's answer come first, it never registers its item nor
  // falls back, and the icon is nowhere. With the bus already connected its own request is
  // answered first. The connection is kept for the program's life.
  (void)g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  AppIndicator* indicatore = app_indicator_new_with_path(
      ID_INDICATORE, NOME_ICONA, APP_INDICATOR_CATEGORY_APPLICATION_STATUS, cartella->c_str());
  if (indicatore == nullptr) return errore("the tray icon could not be created");
  const std::string titolo(lib::SUGGERIMENTO_TRAY);
  app_indicator_set_title(indicatore, titolo.c_str());
  app_indicator_set_menu(indicatore, GTK_MENU(menu));
  app_indicator_set_status(indicatore, APP_INDICATOR_STATUS_ACTIVE);
  shell.indicatore = G_OBJECT(indicatore);
  return {};
}

}  // namespace velmasta::shell
