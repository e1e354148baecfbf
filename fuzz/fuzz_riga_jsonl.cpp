// The reader of run line journals: one line, and a whole left-behind file as the start-up
// recovery reads it. A line that reads must come back unchanged from its own writing.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "records/recupero.hpp"
#include "records/registro.hpp"

using namespace velmasta::records;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dati, std::size_t n) {
  std::string_view testo(reinterpret_cast<const char*>(dati), n);
  if (auto riga = deserializza_riga_jsonl(testo)) {
    auto riletta = deserializza_riga_jsonl(serializza_riga_jsonl(*riga));
    if (!riletta || !(*riletta == *riga)) __builtin_trap();
  }
  if (auto voce = ricostruisci_voce(testo)) {
    if (voce->spostamenti.empty()) __builtin_trap();
  }
  return 0;
}
