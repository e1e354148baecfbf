/*
 * Converts a plan and its parts to and from JSON values. Each writer builds an object member by
 * member. Each reader fills a default-constructed value through json::leggi_oggetto and returns
 * that call's error when it fails. The plan reader nests the models reader through a lambda and
 * reads the moves through a list reader. The two serializers differ only in compact against pretty
 * text.
 */
#include "organizer/piano.hpp"

namespace velmasta::organizer {

json::Valore modelli_in_json(const Modelli& m) {
  json::Valore v = json::Valore::object();
  v["struttura"] = m.struttura;
  v["assegnazione"] = m.assegnazione;
  return v;
}

json::Valore spostamento_in_json(const Spostamento& s) {
  json::Valore v = json::Valore::object();
  v["origine"] = s.origine;
  v["destinazione"] = s.destinazione;
  v["motivo"] = s.motivo;
  return v;
}

json::Valore piano_in_json(const PianoVelmasto& p) {
  json::Valore spostamenti = json::Valore::array();
  // Moves keep their plan order in the array, which is the order the mover goes through them.
  for (const auto& s : p.spostamenti) spostamenti.push_back(spostamento_in_json(s));
  json::Valore v = json::Valore::object();
  v["creato"] = p.creato;
  v["modello"] = modelli_in_json(p.modello);
  v["cartelle"] = p.cartelle;
  v["spostamenti"] = std::move(spostamenti);
  v["da_rivedere"] = p.da_rivedere;
  return v;
}

Esito<Modelli> deserializza_modelli_valore(const json::Valore& v) {
  Modelli m;
  auto r = json::leggi_oggetto(
      v, "struct Modelli",
      {{"struttura", json::in(m.struttura)}, {"assegnazione", json::in(m.assegnazione)}});
  if (!r) return errore(r.error());
  return m;
}

Esito<Spostamento> deserializza_spostamento_valore(const json::Valore& v) {
  Spostamento s;
  auto r = json::leggi_oggetto(v, "struct Spostamento",
                               {{"origine", json::in(s.origine)},
                                {"destinazione", json::in(s.destinazione)},
                                {"motivo", json::in(s.motivo)}});
  if (!r) return errore(r.error());
  return s;
}

Esito<PianoVelmasto> deserializza_piano_valore(const json::Valore& v) {
  PianoVelmasto p;
  // The models are stored into p only when they read successfully; otherwise the lambda hands the
  // inner error back to leggi_oggetto.
  auto modello = [&p](const json::Valore& m) -> Esito<void> {
    auto r = deserializza_modelli_valore(m);
    if (!r) return errore(r.error());
    p.modello = std::move(*r);
    return {};
  };
  // The member names match those written by piano_in_json, so a plan turned to JSON and read back
  // compares equal to the original.
  auto r = json::leggi_oggetto(
      v, "struct PianoVelmasto",
      {{"creato", json::in(p.creato)},
       {"modello", modello},
       {"cartelle", json::in(p.cartelle)},
       {"spostamenti", json::in_lista<Spostamento>(p.spostamenti, deserializza_spostamento_valore)},
       {"da_rivedere", json::in(p.da_rivedere)}});
  if (!r) return errore(r.error());
  return p;
}

Esito<PianoVelmasto> argomento_piano(const json::Valore& argomenti, std::string_view comando) {
  return json::argomento<PianoVelmasto>(argomenti, comando, "plan", deserializza_piano_valore);
}

std::string serializza_piano(const PianoVelmasto& p) {
  return json::scrivi_compatto(piano_in_json(p));
}

std::string serializza_piano_esteso(const PianoVelmasto& p) {
  return json::scrivi_bello(piano_in_json(p));
}

}  // namespace velmasta::organizer
