#include "lib/ponte.hpp"

#include "base/cursore_json.hpp"

namespace velmasta::lib {

namespace {

// The message read by the program's JSON reader: slower, but it tells why a message is refused.
Esito<Messaggio> dal_valore(std::string_view testo) {
  auto v = json::analizza(testo);
  if (!v) return errore("invalid message: " + v.error());
  if (!v->is_object()) return errore("invalid message: " + json::tipo_errato(*v, "an object"));
  Messaggio m;
  auto cmd = v->find("cmd");
  if (cmd == v->end() || !cmd->is_string()) return errore("invalid message: missing key cmd");
  m.cmd = cmd->get<std::string>();
  auto args = v->find("args");
  if (args != v->end() && !args->is_object()) {
    return errore("invalid message: " + json::tipo_errato(*args, "an object"));
  }
  if (args != v->end()) m.args = ArgomentiComando(*args);
  return m;
}

}  // namespace

std::optional<Messaggio> scandisci_messaggio(std::shared_ptr<const std::string> testo) {
  json::Cursore c(*testo);
  std::optional<std::string> cmd;
  std::string_view oggetto = "{}";
  std::vector<json::MembroGrezzo> membri;
  std::string appoggio;
  c.spazi();
  bool letto = c.oggetto(0, [&](std::string_view chiave) {
    if (chiave == "cmd") {
      std::string_view nome;
      if (!c.stringa(nome, appoggio)) return false;
      cmd = nome;
      return true;
    }
    if (chiave != "args") return c.salta_valore(1);
    const char* inizio = c.posizione();
    if (!c.membri_grezzi(1, membri)) return false;
    oggetto = std::string_view(inizio, static_cast<std::size_t>(c.posizione() - inizio));
    return true;
  });
  c.spazi();
  if (!letto || !c.alla_fine() || !cmd) return std::nullopt;
  return Messaggio{std::move(*cmd), ArgomentiComando(std::move(testo), oggetto, std::move(membri))};
}

Esito<Messaggio> leggi_messaggio(std::string testo) {
  auto condiviso = std::make_shared<const std::string>(std::move(testo));
  if (auto m = scandisci_messaggio(condiviso)) return std::move(*m);
  // Refused by the scan (the fuzz target holds the two readers to the same verdicts): the
  // JSON reader gives the reason.
  return dal_valore(*condiviso);
}

CallerOrigin origine_del_messaggio(Canale canale, std::string_view indirizzo_cima,
                                   std::string_view pagina) {
  if (canale == Canale::comune) return OrigineRemota{};
  return origine_della_pagina(indirizzo_cima, pagina);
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
