#pragma once

// Small owners of GLib objects and the one way onto the main loop.

#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>

namespace velmasta::shell {

struct RilasciaOggetto {
  void operator()(gpointer p) const {
    if (p != nullptr) g_object_unref(p);
  }
};
template <class T>
using Oggetto = std::unique_ptr<T, RilasciaOggetto>;

struct LiberaMemoria {
  void operator()(gpointer p) const { g_free(p); }
};
using TestoG = std::unique_ptr<char, LiberaMemoria>;

struct LiberaErrore {
  void operator()(GError* e) const {
    if (e != nullptr) g_error_free(e);
  }
};
using ErroreG = std::unique_ptr<GError, LiberaErrore>;

// The message of an error, or `altrimenti` when there is none.
std::string testo_errore(const GError* e, const char* altrimenti = "unknown error");

// Runs `lavoro` on the main loop, from any thread, without waiting for it (at once when called
// on the main loop itself). GTK, WebKitGTK and libnotify are used only there.
void sul_ciclo_principale(std::function<void()> lavoro);

}  // namespace velmasta::shell
