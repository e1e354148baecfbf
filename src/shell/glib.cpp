#include "shell/glib.hpp"

namespace velmasta::shell {

std::string testo_errore(const GError* e, const char* altrimenti) {
  return e != nullptr && e->message != nullptr ? std::string(e->message) : altrimenti;
}

void sul_ciclo_principale(std::function<void()> lavoro) {
  auto* pronto = new std::function<void()>(std::move(lavoro));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer dati) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(dati))();
        } catch (...) {
          // Nothing that the main loop runs may end the program by an exception.
        }
        return G_SOURCE_REMOVE;
      },
      pronto, [](gpointer dati) { delete static_cast<std::function<void()>*>(dati); });
}

}  // namespace velmasta::shell
