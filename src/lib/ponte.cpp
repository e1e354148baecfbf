#include "lib/ponte.hpp"

namespace velmasta::lib {

Esito<Messaggio> leggi_messaggio(std::string_view testo) {
  auto v = json::analizza(testo);
  if (!v) return errore("invalid message: " + v.error());
  if (!v->is_object()) return errore("invalid message: " + json::tipo_errato(*v, "an object"));
  Messaggio m;
  auto cmd = v->find("cmd");
  if (cmd == v->end() || !cmd->is_string()) return errore("invalid message: missing key cmd");
  m.cmd = cmd->get<std::string>();
  auto args = v->find("args");
  if (args == v->end()) {
    m.args = json::Valore::object();
  } else if (args->is_object()) {
    m.args = std::move(*args);
  } else {
    return errore("invalid message: " + json::tipo_errato(*args, "an object"));
  }
  return m;
}

std::string busta_risposta(Risposta risposta) {
  if (risposta && risposta->empty()) return "{\"ok\":null}";
  if (risposta) {
    // In place: a scan's reply is tens of megabytes, and its writer leaves room for this.
    risposta->insert(0, "{\"ok\":");
    risposta->push_back('}');
    return std::move(*risposta);
  }
  return "{\"err\":" + json::scrivi_compatto(json::Valore(risposta.error())) + "}";
}

}  // namespace velmasta::lib
