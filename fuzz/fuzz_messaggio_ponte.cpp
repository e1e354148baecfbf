// The bridge's scan of a message against the program's JSON reader: both accept the same
// texts, and what the scan gives (the command, each argument's text, the argument object)
// reads as the JSON reader's value.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/json.hpp"
#include "lib/ponte.hpp"

using namespace velmasta;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  auto testo = std::make_shared<const std::string>(reinterpret_cast<const char*>(dati), n);
  auto valore = json::analizza(*testo);
  bool forma = valore && valore->is_object() && valore->contains("cmd") &&
               (*valore)["cmd"].is_string() &&
               (!valore->contains("args") || (*valore)["args"].is_object());
  auto scandito = lib::scandisci_messaggio(testo);
  if (scandito.has_value() != forma) __builtin_trap();
  if (!forma) {
    // The reader's own text tells why.
    auto letto = lib::leggi_messaggio(*testo);
    if (letto || !letto.error().starts_with("invalid message: ")) __builtin_trap();
    return 0;
  }
  if (scandito->cmd != (*valore)["cmd"].get<std::string>()) __builtin_trap();
  const json::Valore args = valore->value("args", json::Valore::object());
  if (scandito->args.valore() != args) __builtin_trap();
  for (const auto& [chiave, atteso] : args.items()) {
    auto membro = scandito->args.membro(chiave);
    if (!membro || json::analizza(*membro) != atteso) __builtin_trap();
  }
  return 0;
}
