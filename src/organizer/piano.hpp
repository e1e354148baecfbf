#pragma once

// The plan: where each of the user's files is to go, with its JSON forms. A plan is read only
// from a command argument; the compact form is the reply of the plan command, the pretty form
// the content of "plan.json".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/esito.hpp"
#include "base/json.hpp"

namespace velmasta::organizer {

struct Modelli {
  std::string struttura;
  std::string assegnazione;
  bool operator==(const Modelli&) const = default;
};

struct Spostamento {
  std::string origine;
  std::string destinazione;
  std::string motivo;
  bool operator==(const Spostamento&) const = default;
};

struct PianoVelmasto {
  std::uint64_t creato = 0;
  Modelli modello;
  std::vector<std::string> cartelle;
  std::vector<Spostamento> spostamenti;
  std::uint32_t da_rivedere = 0;
  bool operator==(const PianoVelmasto&) const = default;
};

json::Valore modelli_in_json(const Modelli& m);
json::Valore spostamento_in_json(const Spostamento& s);
json::Valore piano_in_json(const PianoVelmasto& p);

// Every member is required; the error texts name "struct PianoVelmasto", "struct Modelli" or
// "struct Spostamento".
Esito<Modelli> deserializza_modelli_valore(const json::Valore& v);
Esito<Spostamento> deserializza_spostamento_valore(const json::Valore& v);
Esito<PianoVelmasto> deserializza_piano_valore(const json::Valore& v);

// Reads the member "plan" of a command's argument object; a missing or unreadable plan is the
// shell's refusal of an invalid argument for `comando`.
Esito<PianoVelmasto> argomento_piano(const json::Valore& argomenti, std::string_view comando);

// The compact form: no white space at all.
std::string serializza_piano(const PianoVelmasto& p);
// The pretty form of "plan.json": two-space indent, no final newline.
std::string serializza_piano_esteso(const PianoVelmasto& p);

}  // namespace velmasta::organizer
