/*
 * Sends the diagnostics of libtiff, poppler's C++ interface and poppler's GLib log domain to
 * handlers that drop them. This happens once per process, on the first call.
 */
#include "contenuto/silenzio.hpp"

#include <glib.h>
#include <poppler/cpp/poppler-global.h>
#include <tiffio.h>

#include <mutex>

namespace velmasta::contenuto {

namespace {

void muto_poppler(const std::string&, void*) {}
void muto_glib(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

void silenzia_librerie() {
  static std::once_flag una_volta;
  // std::call_once makes concurrent first callers wait until every handler is installed, and later
  // calls do nothing.
  std::call_once(una_volta, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    poppler::set_debug_error_function(muto_poppler, nullptr);
    // The page renderer reports through GLib's log under its own domain.
    g_log_set_handler(
        "Poppler",
        static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        muto_glib, nullptr);
  });
}

}  // namespace velmasta::contenuto
